#pragma once
// What a service can reach of the shell. Filled by the start-up; fakes in tests.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "shell/bridge/page_sink.h"
#include "shell/bridge/resource_table.h"
#include "shell/runtime/runtime.h"

namespace declaration {
struct Declaration;
class AccessTable;
}  // namespace declaration
namespace platform {
class Dirs;
}

namespace shell {

struct Host {
    const declaration::Declaration* declaration = nullptr;
    const declaration::AccessTable* access = nullptr;
    Runtime* runtime = nullptr;
    ResourceTable* resources = nullptr;
    PageSink* page = nullptr;
    const platform::Dirs* dirs = nullptr;
    MainPoster post_main;
    // The host's clean-up before an installer starts: every open store writes a pending save,
    // and every resource stays, so a start that fails leaves the program working. Safe to call
    // from any thread, more than once.
    std::function<void()> cleanup;
    // Ends the process at once with this code (no exit event); tests replace it.
    std::function<void(int)> exit_process;
    std::vector<std::string> args;  // the program's command-line arguments after its path
};

}  // namespace shell
