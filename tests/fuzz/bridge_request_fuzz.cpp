// A bridge request as the web view hands it over. The input reads like an HTTP request: the
// URL on the first line, "name: value" header lines up to an empty line, then the body.
#include <string>

#include "shell/bridge/body_parts.h"
#include "shell/bridge/command_key.h"
#include "shell/bridge/transport.h"
#include "tests/fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text = fuzz::as_text(data, size);
    auto head_end = text.find("\n\n");
    std::string_view head = text.substr(0, head_end);
    std::string_view body_text = head_end == std::string_view::npos ? "" : text.substr(head_end + 2);

    auto lines = fuzz::split(head, '\n', 256);
    std::vector<std::pair<std::string, std::string>> headers;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        auto colon = lines[i].find(':');
        std::string_view value = colon == std::string_view::npos ? "" : lines[i].substr(colon + 1);
        if (value.starts_with(' ')) value.remove_prefix(1);
        headers.emplace_back(lines[i].substr(0, colon), value);
    }
    if (auto part = shell::body_part(headers); part && *part) {
        fuzz::check((*part)->total > 0 && (*part)->offset < (*part)->total,
                    "a body part that starts past its body's end");
    }
    shell::Bytes body(body_text.begin(), body_text.end());
    auto request = shell::decode_bridge_request(lines[0], headers, std::move(body), "app://localhost/");
    if (!request) {
        fuzz::check(!request.error().empty(), "a refused request without a reason");
        return 0;
    }
    fuzz::check(!request->cmd.empty(), "a request without a command");
    for (const char* own : {"x-bridge-callback", "x-bridge-error", "x-bridge-key", "content-type"}) {
        fuzz::check(request->header(own) == nullptr, "a transport header left among the call's headers");
    }
    auto key = shell::parse_command_key(request->cmd);
    if (key.plugin) {
        auto inside = [&](std::string_view part) {
            return part.empty() || (part.data() >= request->cmd.data() &&
                                    part.data() + part.size() <= request->cmd.data() + request->cmd.size());
        };
        fuzz::check(inside(key.service) && inside(key.command), "command key parts outside the key");
    }
    return 0;
}
