// The path scope against hostile paths. A fixed scope over a folder tree with links that point
// out of it must allow only what lies inside the allowed folder once every link is followed.
// The input's first line is the path (relative ones are taken under $APPDATA); further lines
// starting with "+" or "-" are allow and deny patterns of a second scope, compiled with
// Windows rules when the path line starts with "~", which only has to hold together.
#include <filesystem>
#include <string>
#include <system_error>

#include "shell/scope/path_scope.h"
#include "tests/fuzz/fuzz_input.h"

namespace fs = std::filesystem;

namespace {

struct Tree {
    fs::path app;          // $APPDATA
    fs::path attachments;  // allowed with everything below
    fs::path secret;       // denied inside it
    fs::path notes;        // one allowed file
};

Tree make_tree() {
    fs::path root = fuzz::make_temp_folder("velquist-scope-fuzz");
    Tree t{root / "app", root / "app/attachments", root / "app/attachments/secret", root / "app/notes.txt"};
    fs::create_directories(t.secret);
    fs::create_directories(t.attachments / "sub");
    fs::create_directories(root / "outside");
    for (const fs::path& file : {t.notes, t.secret / "key", t.attachments / "a.txt", root / "outside/file"}) {
        if (FILE* f = std::fopen(file.c_str(), "w")) std::fclose(f);
    }
    fs::create_directory_symlink("../../outside", t.attachments / "out");
    fs::create_directory_symlink("sub", t.attachments / "in");
    fs::create_directory_symlink("secret", t.attachments / "hidden");
    fs::create_symlink(root / "outside/file", t.attachments / "file-out");
    fs::create_symlink(root / "outside/new", t.attachments / "dangling-out");
    fs::create_symlink("dangling-out", t.attachments / "chain");
    fs::create_symlink("../notes.txt", t.attachments / "notes-link");
    return t;
}

// Where the path ends up after every link on the way, including chains on its last part.
fs::path resolved(fs::path p) {
    std::error_code ec;
    for (int hops = 0; hops < 16 && fs::is_symlink(fs::symlink_status(p, ec)); ++hops) {
        fs::path target = fs::read_symlink(p, ec);
        if (ec) break;
        p = target.is_absolute() ? target : p.parent_path() / target;
    }
    fs::path end = fs::weakly_canonical(p, ec).lexically_normal();
    return end.has_filename() ? end : end.parent_path();  // "notes.txt/" names notes.txt
}

// The folder itself or anything below it.
bool within(const fs::path& p, const fs::path& dir) {
    auto rel = p.lexically_relative(dir);
    return !rel.empty() && *rel.begin() != "..";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const Tree tree = make_tree();
    static const scope::VariableResolver vars = [](std::string_view name) -> std::optional<fs::path> {
        if (name == "$APPDATA" || name == "APPDATA") return tree.app;
        if (name == "$TEMP" || name == "TEMP") return tree.app.parent_path();
        return std::nullopt;
    };
    static const scope::PathScope fixed = [] {
        auto s = scope::PathScope::compile({"$APPDATA/attachments/**", "$APPDATA/notes.txt"},
                                           {"$APPDATA/attachments/secret/**"}, vars);
        if (!s) fuzz::fail("the fixed scope does not compile");
        return *s;
    }();

    auto lines = fuzz::split(fuzz::as_text(data, size), '\n', 64);
    std::string_view first = lines[0];
    bool windows = first.starts_with('~');
    if (windows) first.remove_prefix(1);
    if (first.find('\0') != std::string_view::npos) return 0;
    fs::path path = first.starts_with('/') ? fs::path(first) : tree.app / first;

    if (!windows && fixed.is_allowed(path)) {
        fs::path end = resolved(path);
        // The deny pattern ends in "/**": it covers what lies below the secret folder, not the
        // folder itself, which the allow pattern lets through like any other attachment folder.
        bool below_secret = within(end, tree.secret) && end != tree.secret;
        bool in_attachments = within(end, tree.attachments) && !below_secret;
        fuzz::check(in_attachments || end == tree.notes, "allowed a path that ends outside the scope");
    }

    std::vector<std::string> allow, deny;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        if (lines[i].starts_with('+')) allow.emplace_back(lines[i].substr(1));
        if (lines[i].starts_with('-')) deny.emplace_back(lines[i].substr(1));
    }
    if (allow.empty() && deny.empty()) return 0;
    auto fuzzed = scope::PathScope::compile(allow, deny, vars, scope::PathRules{.windows = windows});
    if (!fuzzed) return 0;
    bool allowed = fuzzed->is_allowed(path), forbidden = fuzzed->is_forbidden(path);
    fuzz::check(!(allowed && forbidden), "a path both allowed and forbidden");
    return 0;
}
