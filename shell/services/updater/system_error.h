#pragma once
#include <string>
#include <system_error>

namespace updater {

// The system's text for an errno value (thread-safe, unlike strerror).
inline std::string system_error_text(int err) {
    return std::error_code(err, std::system_category()).message();
}

}  // namespace updater
