#pragma once
// bridge://localhost/<command key>: the page's calls, taken in by the bridge intake and handed to
// the dispatcher.
#include <webkit2/webkit2.h>

#include "shell/bridge/dispatcher.h"

namespace platform::gtk {

// The dispatcher must outlive the context.
void register_bridge_scheme(WebKitWebContext* context, shell::Dispatcher& dispatcher);

}  // namespace platform::gtk
