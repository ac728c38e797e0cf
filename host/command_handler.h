#pragma once
// The program's own commands: the keys without "plugin:". It knows "greet".
#include "shell/bridge/dispatcher.h"

namespace host {

// Answers "greet" {name} and returns true; declines every other key, settling nothing.
bool command_handler(shell::InvokeRequest& request, shell::Responder& responder);

}  // namespace host
