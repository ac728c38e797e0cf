#pragma once
#include <string>
#include <vector>

namespace host {

// Assembles the shell, builds the declaration and runs the main loop. Never returns: the process
// ends inside with the loop's exit code, or a fatal failure leaves as a HostPanic. `args` are
// the program's command-line arguments after its path (an update's installer receives them).
[[noreturn]] void run(std::vector<std::string> args);

}  // namespace host
