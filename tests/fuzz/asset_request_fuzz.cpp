// The asset handler answering any request URL the web view may hand it.
#include <string>

#include "declaration/asset_handler.h"
#include "tests/fuzz/fuzz_input.h"

namespace declaration {
AssetTableDescriptor fuzz_asset_descriptor();
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const declaration::AssetTable table(declaration::fuzz_asset_descriptor());
    std::string url(fuzz::as_text(data, size));
    // Most inputs are paths; the few that start with a scheme are taken whole.
    if (url.find("://") == std::string::npos) url = "app://localhost" + url;
    auto answer = declaration::answer_asset_request(table, url, "app://localhost", "app://localhost");

    fuzz::check(answer.status >= 100 && answer.status <= 599, "status out of range");
    for (const auto& [name, value] : answer.headers) {
        fuzz::check(name.find_first_of("\r\n:") == std::string::npos, "header name breaks the line");
        fuzz::check(value.find_first_of("\r\n") == std::string::npos, "header value breaks the line");
        if (name == "Content-Type") fuzz::check(value == answer.content_type, "two content types");
    }
    return 0;
}
