#pragma once
// Fills the placeholders of an endpoint address.
#include <string>
#include <string_view>

namespace updater {

struct EndpointValues {
    std::string current_version;  // written as text, e.g. "0.1.9"
    std::string target;           // "windows"
    std::string arch;             // "x86_64"
    std::string bundle_type;      // package kind, or "unknown"
};

// Control bytes, 0x7F, "+" and bytes above 0x7F become "%XX" (upper-case hex).
std::string percent_encode_version(std::string_view text);

// Replaces the encoded placeholders first, then the plain ones, each in the order
// current_version, target, arch, bundle_type.
std::string fill_endpoint(std::string_view endpoint, const EndpointValues& values);

}  // namespace updater
