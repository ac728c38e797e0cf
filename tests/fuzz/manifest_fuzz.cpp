// An update endpoint's answer body, read as a release manifest.
#include "shell/services/updater/body_json.h"
#include "shell/services/updater/manifest.h"
#include "tests/fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto body = updater::decode_json_body(fuzz::as_text(data, size));
    // Only input that decodes as a JSON body reaches the manifest reader; the rest ends here.
    if (!body) return 0;
    auto manifest = updater::read_manifest(*body);
    if (!manifest) {
        fuzz::check(!manifest.error().empty(), "a refused manifest without a reason");
        return 0;
    }
    (void)manifest->version.to_string();
    // A manifest either lists platforms, each of which needs a URL, or carries a URL and a
    // signature of its own.
    if (manifest->platforms) {
        for (const auto& [name, entry] : *manifest->platforms) {
            fuzz::check(!entry.url.empty(), "a platform entry without a URL");
        }
    } else {
        fuzz::check(manifest->url && manifest->signature, "no platforms and no URL or signature");
    }
    return 0;
}
