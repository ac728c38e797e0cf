/*
 * Answers only the "greet" command. A failing name argument rejects the call and a good one
 * resolves a greeting; any other command returns false untouched.
 */
#include "host/command_handler.h"

#include "shell/bridge/args.h"

namespace host {

bool command_handler(shell::InvokeRequest& request, shell::Responder& responder) {
    if (request.cmd != "greet") return false;
    auto name = shell::string_arg(request, "greet", "name");
    if (!name) {
        responder.reject(name.error());
        return true;
    }
    responder.resolve("Hello, " + *name + "! You've been greeted from C++!");
    return true;
}

}  // namespace host
