#pragma once
// app://localhost: the embedded front end, answered from the asset table.
#include <webkit2/webkit2.h>

#include "declaration/asset_table.h"

namespace platform::gtk {

// The table must outlive the context.
void register_app_scheme(WebKitWebContext* context, const declaration::AssetTable& assets);

}  // namespace platform::gtk
