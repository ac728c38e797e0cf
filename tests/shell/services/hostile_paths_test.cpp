// Paths a compromised page might send: every one is refused or stays inside the data directory,
// and nothing beside it is created, changed or removed.
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>

#include "shell/services/fs/fs_service.h"
#include "shell/services/opener/opener_service.h"
#include "tests/shell/services/support/page_side.h"
#include "tests/shell/services/support/scoped_host.h"

namespace {
using nlohmann::json;
using testing_support::call;
using testing_support::RecordingOpener;
using testing_support::uri_component;
namespace stdfs = std::filesystem;

// Everything below `root` except the `skip` subtree: kind, size, mtime and content.
std::map<std::string, std::string> snapshot(const stdfs::path& root, const stdfs::path& skip) {
    std::map<std::string, std::string> out;
    auto it = stdfs::recursive_directory_iterator(root);
    for (; it != stdfs::recursive_directory_iterator(); ++it) {
        const auto& p = it->path();
        // Reaching `skip` leaves it out of the map, and disable_recursion_pending stops the
        // iterator from descending into it, so nothing the services do inside the data directory
        // shows in the comparison.
        if (p == skip) {
            it.disable_recursion_pending();
            continue;
        }
        std::string entry;
        // symlink_status does not follow links, so a link is recorded by its target text; a link
        // that is retargeted or replaced by a real file or directory changes its entry.
        auto st = it->symlink_status();
        if (stdfs::is_symlink(st)) {
            entry = "link " + stdfs::read_symlink(p).string();
        } else if (stdfs::is_directory(st)) {
            entry = "dir";
        } else {
            std::ifstream in(p, std::ios::binary);
            std::string content{std::istreambuf_iterator<char>(in), {}};
            // A file's entry joins its size, its modification time count and a hash of its bytes,
            // so a rewrite that keeps the size still shows up through the time or the content.
            entry = "file " + std::to_string(stdfs::file_size(p)) + " " +
                    std::to_string(stdfs::last_write_time(p).time_since_epoch().count()) + " " +
                    std::to_string(std::hash<std::string>{}(content));
        }
        out[p.string()] = entry;
    }
    return out;
}

// The fixture runs the fs and opener services on one host and lays out targets a path may try to
// reach: a decoy tree with a file at two depths, and a directory named like the data directory
// with a suffix.
class HostilePathsTest : public ::testing::Test, protected testing_support::ScopedHost {
  protected:
    void SetUp() override {
        fs.init(host, nullptr);
        opener.init(host, nullptr);
        stdfs::create_directories(decoy / "inner");
        std::ofstream(decoy / "keep.txt") << "decoy";
        std::ofstream(decoy / "inner/deep.txt") << "deep";
        stdfs::create_directories(evil);
        std::ofstream(evil / "keep.txt") << "evil twin";
        // attachments/u gives restore_links a parent for its file link, and tasks.json gives the
        // data directory a file of its own.
        stdfs::create_directories(appdata / "attachments/u");
        std::ofstream(appdata / "tasks.json") << "{}";
    }

    // Links are put back before every call, since a removal may take them.
    void restore_links() {
        // The error_code overloads keep a missing entry from throwing; the folders are made again
        // first, since a recursive remove of the data directory takes them too. A link is only
        // created where none exists, so repeated calls do not fail on an existing one.
        std::error_code ec;
        stdfs::create_directories(appdata / "attachments/u", ec);
        if (!stdfs::is_symlink(stdfs::symlink_status(appdata / "attachments/link", ec)))
            stdfs::create_directory_symlink(decoy, appdata / "attachments/link");
        if (!stdfs::is_symlink(stdfs::symlink_status(appdata / "attachments/u/file.pdf", ec)))
            stdfs::create_symlink(decoy / "keep.txt", appdata / "attachments/u/file.pdf");
    }

    testing_support::Reply fs_call(const std::string& command, const std::string& path) {
        // Every fs call names baseDir 14 and recursive true, so mkdir creates missing parents and
        // remove takes whole trees, and it carries the grant named for its own command.
        json options = {{"baseDir", 14}, {"recursive", true}};
        return call(fs, command, json{{"path", path}, {"options", options}},
                    grants("plugin:fs|" + command));
    }
    // write_file takes its path and options as headers, not JSON, so the path is URI-encoded to
    // carry NULs and non-UTF-8 bytes; the body is two bytes.
    testing_support::Reply write(const std::string& path) {
        shell::InvokeRequest request;
        request.body = shell::Bytes{'x', 'y'};
        request.headers["path"] = uri_component(path);
        request.headers["options"] = R"({"baseDir":14})";
        return testing_support::call_request(fs, "write_file", std::move(request),
                                             grants("plugin:fs|write_file"));
    }
    // open_path takes no base directory, so the test hands the opener absolute paths itself.
    testing_support::Reply open(const std::string& path) {
        return call(opener, "open_path", json{{"path", path}}, grants("plugin:opener|open_path"));
    }

    stdfs::path root = tmp.path();
    stdfs::path decoy = root / "decoy";
    stdfs::path evil = root / "dir14-evil";  // named like the data directory, with a suffix
    services::FsService fs;
    // The opener service passes accepted paths to this recorder, whose `opened` list is checked
    // after all cases.
    std::shared_ptr<RecordingOpener> recorder = std::make_shared<RecordingOpener>();
    services::OpenerService opener{recorder};
};

TEST_F(HostilePathsTest, EveryPathIsRefusedOrConfined) {
    // A and R are plain strings so cases can be built by concatenation, including text glued
    // straight after A with no separator.
    const std::string A = appdata.string();
    const std::string R = root.string();
    // long_name is a 300-byte component. long_path is "attachments" plus 40 parts of "/" and 120
    // characters, 11 + 40 × 121 = 4851 bytes in all.
    const std::string long_name(300, 'n');
    std::string long_path = "attachments";
    for (int i = 0; i < 40; ++i) long_path += "/" + std::string(120, 'd');

    // refuse: the commands that must answer with an error (m mkdir, w write, r remove, o open).
    // Relative paths are taken against the data directory; the opener gets them joined to it.
    struct Case {
        std::string path;
        // A letter missing from `refuse` leaves that command free to succeed or fail; only the
        // snapshot check applies to it.
        std::string refuse;
    } const cases[] = {
        {"../decoy/new", "mwro"},
        {"..", "mwro"},
        {"../", "mwro"},
        {"attachments/..", "mwro"},
        {"attachments/../..", "mwro"},
        {"attachments/../../decoy/keep.txt", "mwro"},
        {"attachments/u/../../../decoy/inner", "mwro"},
        {"attachments/u/./../../../decoy/x", "mwro"},
        {"attachments/u/../../../dir14-evil/keep.txt", "mwro"},
        {"attachments/%2e%2e/%2e%2e/decoy/x", ""},
        {"attachments/%252e%252e/%252e%252e/decoy/x", ""},
        {"attachments/..%2f..%2fdecoy%2fkeep.txt", ""},
        {"attachments/\xc0\xae\xc0\xae/\xc0\xae\xc0\xae/decoy/x", "w"},
        {"attachments\\..\\..\\decoy\\x", ""},
        {R + "/decoy", "mwro"},
        {R + "/decoy/keep.txt", "mwro"},
        {R + "/decoy/new/dir", "mwro"},
        {R + "//decoy//inner", "mwro"},
        {R + "/dir14-evil", "mwro"},
        {R + "/dir14-evil/keep.txt", "mwro"},
        {A + "-evil/keep.txt", "mwro"},
        {A + "/../decoy/keep.txt", "mwro"},
        {A + "/attachments/../../dir14-evil/x", "mwro"},
        {"file://" + R + "/decoy/keep.txt", "mwro"},
        {"file:" + A + "/../decoy/x", "mwro"},
        {"/", "mwro"},
        {"/etc/passwd", "mwro"},
        {"attachments/link/x", "mwro"},
        {"attachments/link/inner/deep.txt", "mwro"},
        {"attachments/link", "wo"},
        {"attachments/u/file.pdf", "mwo"},
        // These name the data directory itself, which the access table grants whole: a removal
        // may take it, but never anything beside it.
        {"", "o"},
        {".", "o"},
        {"./", "o"},
        {"attachments/" + long_name, "mwr"},
        {long_path, "mwr"},
        {std::string("attachments/x\0/../../../decoy/x", 31), "mwro"},
        {R + std::string("/decoy/keep.txt\0.pdf", 20), "mwro"},
        {"attachments/u/\xff\xfe.pdf", "w"},
        {"~/decoy", "o"},
        {"$APPDATA/../decoy/x", "mwro"},
    };

    // The links restore_links makes live inside appdata, which the snapshot skips, so taking
    // `before` ahead of them does not matter.
    const auto before = snapshot(root, appdata);
    // These two assertions make sure the snapshot really sees the decoy and the look-alike
    // directory, so an empty map cannot pass every comparison.
    ASSERT_TRUE(before.contains((decoy / "inner/deep.txt").string()));
    ASSERT_TRUE(before.contains((evil / "keep.txt").string()));
    for (const auto& c : cases) {
        // Only paths starting with '/' or "file:" reach the opener as written; every other one is
        // appended to A with a slash. For example, "attachments/link" becomes A +
        // "/attachments/link", "~/decoy" becomes A + "/~/decoy" and "" becomes A + "/".
        const bool absolute = c.path.starts_with('/') || c.path.starts_with("file:");
        const std::string for_opener = absolute ? c.path : A + "/" + c.path;
        const std::pair<char, std::function<testing_support::Reply()>> calls[] = {
            {'m', [&] { return fs_call("mkdir", c.path); }},
            {'w', [&] { return write(c.path); }},
            {'r', [&] { return fs_call("remove", c.path); }},
            {'o', [&] { return open(for_opener); }},
        };
        for (const auto& [letter, run] : calls) {
            restore_links();
            auto r = run();
            if (c.refuse.find(letter) != std::string::npos) {
                EXPECT_FALSE(r.ok) << letter << " accepted " << json(c.path).dump(-1, ' ', true);
            }
            // ASSERT rather than EXPECT stops at the first escape, since later cases would be
            // compared against a tree that has already changed.
            ASSERT_EQ(snapshot(root, appdata), before)
                << letter << " reached outside with " << json(c.path).dump(-1, ' ', true);
        }
    }
    // Whatever the opener was asked to open lies, as written, among the attachments.
    for (const auto& p : recorder->opened) {
        // A prefix check alone would pass a path such as A + "/attachments/../x"; requiring the
        // text to equal its lexical normal form also rules out "." and ".." parts and doubled
        // slashes in what reached the opener.
        EXPECT_TRUE(p.starts_with(A + "/attachments/")) << p;
        EXPECT_EQ(stdfs::path(p).lexically_normal().string(), p) << p;
    }
}

}  // namespace
