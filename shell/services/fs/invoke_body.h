#pragma once
// The content of a write: the raw body, or a JSON list of byte values from older callers.
#include <expected>
#include <string>

#include "shell/bridge/invoke_request.h"

namespace services {

// Takes the bytes out of the body without copying a raw one; "unexpected invoke body" otherwise.
std::expected<shell::RawBytes, std::string> take_body_bytes(shell::InvokeBody& body);

}  // namespace services
