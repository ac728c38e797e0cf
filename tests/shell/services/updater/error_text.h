#pragma once
#include <string>

namespace updater_test {

// The error of a failed result, or "" for a success.
template <class Expected>
std::string error_text(const Expected& e) {
    return e ? std::string() : std::string(e.error());
}

}  // namespace updater_test
