#pragma once

namespace host {

// Assembles the shell, builds the declaration and runs the main loop. Never returns: the process
// ends inside with the loop's exit code, or a fatal failure leaves as a HostPanic.
[[noreturn]] void run();

}  // namespace host
