/*
 * Builds an endpoint address by putting four values into placeholders, which may be written
 * percent-encoded or with literal braces. Only the version is percent-encoded; the other values go
 * in as given.
 */
#include "shell/services/updater/endpoint_url.h"

#include <array>
#include <utility>

namespace updater {
namespace {

void replace_all(std::string& s, std::string_view from, std::string_view to) {
    // The search resumes after the inserted text, so a value holding its own placeholder is not
    // expanded again in this pass. Later table entries still scan the whole string.
    for (auto pos = s.find(from); pos != std::string::npos; pos = s.find(from, pos + to.size()))
        s.replace(pos, from.size(), to);
}

}  // namespace

std::string percent_encode_version(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (char ch : text) {
        auto c = static_cast<unsigned char>(ch);
        // For example, "1.0+build" becomes "1.0%2Bbuild", while a space (0x20) stays as it is.
        if (c <= 0x1F || c >= 0x7F || c == '+') {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
        } else {
            out += ch;
        }
    }
    return out;
}

std::string fill_endpoint(std::string_view endpoint, const EndpointValues& values) {
    std::string version = percent_encode_version(values.current_version);
    const std::array<std::pair<std::string_view, const std::string*>, 8> table{{
        {"%7B%7Bcurrent_version%7D%7D", &version},
        {"%7B%7Btarget%7D%7D", &values.target},
        {"%7B%7Barch%7D%7D", &values.arch},
        {"%7B%7Bbundle_type%7D%7D", &values.bundle_type},
        {"{{current_version}}", &version},
        {"{{target}}", &values.target},
        {"{{arch}}", &values.arch},
        {"{{bundle_type}}", &values.bundle_type},
    }};
    std::string out(endpoint);
    for (const auto& [placeholder, value] : table) replace_all(out, placeholder, *value);
    return out;
}

}  // namespace updater
