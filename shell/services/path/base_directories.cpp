/*
 * Maps the page's two ways of naming a base directory, a number and a "$NAME" variable, onto
 * platform::BaseDirectory. It also resolves a variable to a path through platform::Dirs, which is
 * what scope patterns use.
 */
#include "shell/services/path/base_directories.h"

#include <array>
#include <utility>

namespace services::path {
using platform::BaseDirectory;

// A number below Audio or above Template gives nothing. Any number in between is taken as the
// enumerator value itself.
std::optional<BaseDirectory> base_directory_from_number(long long n) {
    if (n < static_cast<int>(BaseDirectory::Audio) || n > static_cast<int>(BaseDirectory::Template))
        return std::nullopt;
    return static_cast<BaseDirectory>(n);
}

std::optional<BaseDirectory> base_directory_from_variable(std::string_view var) {
    // The names match exactly and case-sensitively, found by a linear search through 23 entries.
    // "$appdata", or "APPDATA" without the dollar sign, gives nothing.
    static constexpr std::array<std::pair<std::string_view, BaseDirectory>, 23> table{{
        {"$AUDIO", BaseDirectory::Audio},
        {"$CACHE", BaseDirectory::Cache},
        {"$CONFIG", BaseDirectory::Config},
        {"$DATA", BaseDirectory::Data},
        {"$LOCALDATA", BaseDirectory::LocalData},
        {"$DOCUMENT", BaseDirectory::Document},
        {"$DOWNLOAD", BaseDirectory::Download},
        {"$PICTURE", BaseDirectory::Picture},
        {"$PUBLIC", BaseDirectory::Public},
        {"$VIDEO", BaseDirectory::Video},
        {"$RESOURCE", BaseDirectory::Resource},
        {"$TEMP", BaseDirectory::Temp},
        {"$APPCONFIG", BaseDirectory::AppConfig},
        {"$APPDATA", BaseDirectory::AppData},
        {"$APPLOCALDATA", BaseDirectory::AppLocalData},
        {"$APPCACHE", BaseDirectory::AppCache},
        {"$APPLOG", BaseDirectory::AppLog},
        {"$DESKTOP", BaseDirectory::Desktop},
        {"$EXE", BaseDirectory::Executable},
        {"$FONT", BaseDirectory::Font},
        {"$HOME", BaseDirectory::Home},
        {"$RUNTIME", BaseDirectory::Runtime},
        {"$TEMPLATE", BaseDirectory::Template},
    }};
    for (const auto& [name, dir] : table)
        if (name == var) return dir;
    return std::nullopt;
}

// Two steps can give nothing: an unknown variable, or Dirs::resolve having no path for that
// directory.
std::optional<std::filesystem::path> resolve_variable(const platform::Dirs& dirs,
                                                      std::string_view var) {
    auto dir = base_directory_from_variable(var);
    if (!dir) return std::nullopt;
    return dirs.resolve(*dir);
}

}  // namespace services::path
