#pragma once
// The page script that sends links meant for a new window to the system's default handler.
#include <string>

namespace services {

const std::string& link_handling_script();

}  // namespace services
