/*
 * Decides whether a page URL belongs to the embedded front end's origin, and keeps the URL only
 * when the page is remote.
 */
#include "shell/platform/linux/page_origin.h"

namespace platform {

declaration::CallerOrigin classify_page_origin(const std::string& page_url) {
    std::string_view url(page_url);
    bool local = false;
    if (url.starts_with(kAppOrigin)) {
        std::string_view rest = url.substr(kAppOrigin.size());
        local = rest.empty() || rest[0] == '/' || rest[0] == '?' || rest[0] == '#';
    }
    declaration::CallerOrigin origin;
    origin.local = local;
    if (!local) origin.url = page_url;
    return origin;
}

}  // namespace platform
