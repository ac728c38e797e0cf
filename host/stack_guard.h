#pragma once
// Turns a stack overflow into a report ("thread '<name>' has overflowed its stack") and an
// abort, instead of a bare segmentation fault.

namespace host {

// Installs the handler (once per process) and an alternate signal stack for the calling thread;
// call it on every thread that should report its overflow. A fault that is not near the end of
// the thread's stack keeps its default behaviour.
void install_stack_overflow_guard();

}  // namespace host
