#pragma once
// Reads the body of a custom-scheme request to its end into one buffer.
#include <gio/gio.h>

#include <cstddef>
#include <expected>
#include <functional>
#include <string>

#include "shell/bridge/body_parts.h"
#include "shell/bridge/invoke_request.h"

namespace platform::gtk {

using BodyDone = std::move_only_function<void(std::expected<shell::Bytes, std::string>)>;

// Takes over the caller's reference to stream. length_hint is the announced length (0 when
// none); the body may turn out shorter or longer. done runs once: before this returns when the
// body is held in memory, else from the main loop. Main thread.
void read_request_body(GInputStream* stream, std::size_t length_hint, BodyDone done);

using PartDone = std::move_only_function<void(std::expected<shell::PartBuffer, std::string>)>;

// One part of a parted body, read into the gathering buffer after what it holds already, in the
// same way. A part that would run past the buffer's end fails.
void read_request_part(GInputStream* stream, shell::PartBuffer into, PartDone done);

}  // namespace platform::gtk
