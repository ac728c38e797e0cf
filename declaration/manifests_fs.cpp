/*
 * Builds the fs service's manifest from constant tables. Each command gets a single-command deny
 * and, apart from the handle commands, a single-command allow, and each command group becomes one
 * allow permission that lists its commands. Each scope group becomes three scope permissions of
 * path patterns, one per reach. The sets then join a command group with one reach of a scope
 * group, and the default set names two groups plus the deny-default set.
 */
#include <string>
#include <utility>
#include <vector>

#include "declaration/manifests_build.h"

namespace declaration {

namespace {

// clang-format off
constexpr std::string_view kCommands[] = {
    "copy_file", "create", "exists", "fstat", "ftruncate", "lstat", "mkdir", "open", "read",
    "read_dir", "read_file", "read_text_file", "read_text_file_lines", "read_text_file_lines_next",
    "remove", "rename", "seek", "size", "stat", "truncate", "unwatch", "watch", "write",
    "write_file", "write_text_file"};

// Handle commands are only useful after "open", so they come with the groups, never alone.
constexpr std::string_view kNoSingleAllow[] = {"fstat", "ftruncate"};

struct Group {
    std::string_view identifier;
    Names commands;
};

// Each entry becomes one permission whose identifier is the group name and whose allowed commands
// are this list, in this order.
const Group kGroups[] = {
    {"read-all", {"read_dir", "read_file", "read", "open", "read_text_file", "read_text_file_lines",
                  "read_text_file_lines_next", "seek", "stat", "lstat", "fstat", "exists", "watch",
                  "unwatch"}},
    {"write-all", {"mkdir", "create", "copy_file", "remove", "rename", "truncate", "ftruncate",
                   "write", "write_file", "write_text_file"}},
    {"read-files", {"read_file", "read", "open", "read_text_file", "read_text_file_lines",
                    "read_text_file_lines_next"}},
    {"read-text-files", {"read_text_file", "read_text_file_lines", "read_text_file_lines_next"}},
    {"read-dirs", {"read_dir", "exists"}},
    {"read-meta", {"read_dir", "stat", "lstat", "fstat", "exists", "size"}},
    {"write-files", {"create", "copy_file", "remove", "rename", "truncate", "ftruncate", "write",
                     "write_file", "write_text_file"}},
    {"watch-files", {"watch", "unwatch"}},
    // These two name scope permissions among their commands; the grants carry the keys as is.
    {"create-app-specific-dirs", {"mkdir", "scope-app-index"}},
    {"read-app-specific-dirs-recursive", {"read_dir", "read_file", "read_text_file",
                                          "read_text_file_lines", "read_text_file_lines_next",
                                          "exists", "scope-app-recursive"}},
};

// The app scope group covers all five of these directories at once, unlike the single-directory
// groups below.
constexpr std::string_view kAppDirectories[] = {"$APPCONFIG", "$APPDATA", "$APPLOCALDATA",
                                                "$APPCACHE", "$APPLOG"};

// Single base directories: the scope group is "scope-" + name, the variable "$" + NAME.
constexpr std::string_view kBaseDirectories[] = {
    "appconfig", "appdata", "applocaldata", "appcache", "applog", "audio", "cache", "config",
    "data", "desktop", "document", "download", "exe", "font", "home", "localdata", "picture",
    "public", "resource", "runtime", "temp", "template", "video", "log"};
// clang-format on

// Each scope group comes in three reaches: its directories with their direct children,
// the directories alone, and the directories with everything below them.
struct Reach {
    std::string_view suffix;
    std::string_view below;  // pattern added after each directory, empty for none
};
constexpr Reach kReaches[] = {{"", "/*"}, {"-index", ""}, {"-recursive", "/**"}};

// The sets pair one command group with one reach of every scope group.
struct SetForm {
    std::string_view suffix;
    std::string_view group;
    std::string_view reach;
};
// The set identifier is "allow-" plus the scope group plus suffix, and the scope member is
// "scope-" plus the group plus reach; for home, "-meta" gives allow-home-meta with members
// read-meta and scope-home-index.
constexpr SetForm kSetForms[] = {
    {"-read", "read-all", ""},        {"-read-recursive", "read-all", "-recursive"},
    {"-write", "write-all", ""},      {"-write-recursive", "write-all", "-recursive"},
    {"-meta", "read-meta", "-index"}, {"-meta-recursive", "read-meta", "-recursive"},
};

// ASCII-only uppercasing that does not depend on the locale; bytes outside 'a'..'z' pass through,
// so "applocaldata" becomes "APPLOCALDATA".
std::string upper(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    return out;
}

// Each directory yields its own path, plus a second pattern when the reach has one; for app's five
// directories, the plain reach holds ten paths and the -index reach holds five.
void add_scope_group(PermissionManifest& m, std::string_view name,
                     const std::vector<std::string>& dirs) {
    for (const Reach& reach : kReaches) {
        std::vector<nlohmann::json> values;
        for (const std::string& dir : dirs) {
            values.push_back({{"path", dir}});
            if (!reach.below.empty()) values.push_back({{"path", dir + std::string(reach.below)}});
        }
        add_scope(m, "scope-" + std::string(name) + std::string(reach.suffix), std::move(values));
    }
}

// Linear search over any range of elements convertible to string_view; the tables it scans are
// small constants.
bool contains(const auto& list, std::string_view name) {
    for (std::string_view n : list) {
        if (n == name) return true;
    }
    return false;
}

}  // namespace

PermissionManifest fs_manifest() {
    PermissionManifest m;
    m.default_set = make_set("default", {"create-app-specific-dirs",
                                         "read-app-specific-dirs-recursive", "deny-default"});

    // With the 25 commands this adds 25 deny permissions and 23 allow permissions.
    for (std::string_view command : kCommands) {
        if (!contains(kNoSingleAllow, command)) {
            add_allow(m, command_permission("allow", command), {std::string(command)});
        }
        add_deny(m, command_permission("deny", command), {std::string(command)});
    }
    for (const Group& g : kGroups) {
        add_allow(m, std::string(g.identifier), {g.commands.begin(), g.commands.end()});
    }

    // Records scope group names in creation order, starting with "app", so the set loop below
    // covers every group, 25 in all.
    std::vector<std::string> scope_groups = {"app"};
    // The string_view table is copied into owned strings to form the directory list.
    add_scope_group(m, "app", {std::begin(kAppDirectories), std::end(kAppDirectories)});
    for (std::string_view dir : kBaseDirectories) {
        scope_groups.emplace_back(dir);
        add_scope_group(m, dir, {"$" + upper(dir)});
    }
    // Empty on purpose: they name what a webview keeps for itself, and deny nothing yet.
    for (const char* empty : {"scope", "deny-webview-data-linux", "deny-webview-data-windows"}) {
        add_permission(m, empty);
    }

    // Twenty-five scope groups times six forms gives 150 sets; for example
    // allow-app-read-recursive holds read-all and scope-app-recursive.
    for (const std::string& group : scope_groups) {
        for (const SetForm& form : kSetForms) {
            std::string id = "allow-" + group + std::string(form.suffix);
            std::string scope = "scope-" + group + std::string(form.reach);
            m.permission_sets.emplace(id, make_set(id, {std::string(form.group), scope}));
        }
    }
    // This is the set that the default set names, built from the two empty placeholder permissions
    // added above.
    m.permission_sets.emplace(
        "deny-default",
        make_set("deny-default", {"deny-webview-data-linux", "deny-webview-data-windows"}));
    return m;
}

}  // namespace declaration
