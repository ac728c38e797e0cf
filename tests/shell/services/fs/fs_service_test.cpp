/*
 * Exercises FsService's mkdir, remove and write_file commands on a real temporary tree provided by
 * ScopedHost. path_call sends the path and options in the JSON body. write instead sends a
 * percent-encoded path and a JSON options string as request headers, with the content in the body,
 * which is how write_file receives them. Each call carries the grants for "plugin:fs|" followed by
 * the command. Tests check both the reply text and the disk afterwards, covering scope, links, NUL
 * bytes, special files and mode bits.
 */
#include "shell/services/fs/fs_service.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <fstream>
#include <random>

#include "tests/shell/services/support/page_side.h"
#include "tests/shell/services/support/scoped_host.h"

namespace {
using nlohmann::json;
using testing_support::call;
using testing_support::Reply;
using testing_support::uri_component;
namespace stdfs = std::filesystem;

// Reads a whole file as raw bytes; the result is empty if the file cannot be opened.
std::string read_all(const stdfs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

class FsServiceTest : public ::testing::Test, protected testing_support::ScopedHost {
  protected:
    // init runs before each test so the service resolves paths against this host's directories.
    void SetUp() override { service.init(host, nullptr); }

    // Grants are keyed by the plugin-qualified name, so a write_file call carries
    // "plugin:fs|write_file".
    shell::CallContext grants(const std::string& command) const {
        return ScopedHost::grants("plugin:fs|" + command);
    }

    Reply path_call(const std::string& command, const std::string& path, json options) {
        return call(service, command, json{{"path", path}, {"options", options}}, grants(command));
    }

    // Passing nullopt leaves a header out, so its absence can be tested; the default options
    // select baseDir 14, which the expectations place under appdata.
    Reply write(const std::optional<std::string>& path_header, shell::InvokeBody body,
                const std::optional<std::string>& options = R"({"baseDir":14})") {
        shell::InvokeRequest request;
        request.body = std::move(body);
        if (path_header) request.headers["path"] = *path_header;
        if (options) request.headers["options"] = *options;
        return testing_support::call_request(service, "write_file", std::move(request),
                                             grants("write_file"));
    }

    // Copies text byte for byte into the body type write_file accepts.
    static shell::Bytes bytes(std::string_view s) { return shell::Bytes(s.begin(), s.end()); }

    // Lies beside appdata in the same temporary directory; the tests expect writes there to be
    // forbidden until a drop event grants them.
    stdfs::path outside = tmp.path() / "elsewhere";
    services::FsService service;
};

TEST_F(FsServiceTest, AttachmentCopyIsCreatedWrittenAndRemoved) {
    const std::string dir = "attachments/0b6f0c4e-5d2a-4a53-9f3e-2f1e1c9a7b11";
    auto r = path_call("mkdir", dir, {{"baseDir", 14}, {"recursive", true}});
    ASSERT_TRUE(r.ok) << r.value;
    EXPECT_EQ(r.value, nullptr);
    EXPECT_TRUE(stdfs::is_directory(appdata / dir));
    // Making it again is no error.
    EXPECT_TRUE(path_call("mkdir", dir, {{"baseDir", 14}, {"recursive", true}}).ok);

    // 32u << 20 is 33,554,432 bytes, filled from a generator with the fixed seed 7 so the content
    // is the same on every run.
    shell::Bytes body(32u << 20);
    std::mt19937 gen(7);
    for (auto& b : body) b = static_cast<std::uint8_t>(gen());
    // The copy is taken before body is moved into the request, because the file is compared
    // against it afterwards.
    const shell::Bytes expected = body;
    r = write(uri_component(dir + "/report.pdf"), std::move(body));
    ASSERT_TRUE(r.ok) << r.value;
    std::string written = read_all(appdata / dir / "report.pdf");
    ASSERT_EQ(written.size(), expected.size());
    // Bytes are compared as unsigned values because char may be signed.
    EXPECT_TRUE(
        std::equal(written.begin(), written.end(), expected.begin(),
                   [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; }));

    // A second write replaces the content instead of appending to it.
    ASSERT_TRUE(write(uri_component(dir + "/report.pdf"), bytes("short")).ok);
    EXPECT_EQ(read_all(appdata / dir / "report.pdf"), "short");

    // A recursive remove deletes only the named leaf directory; its parent attachments must
    // remain.
    r = path_call("remove", dir, {{"baseDir", 14}, {"recursive", true}});
    ASSERT_TRUE(r.ok) << r.value;
    EXPECT_FALSE(stdfs::exists(appdata / dir));
    EXPECT_TRUE(stdfs::is_directory(appdata / "attachments"));
}

// Each name goes through the path header percent-encoded and must reach the disk spelled exactly
// as given; "%41 literal.txt" proves the header is decoded once and not twice.
TEST_F(FsServiceTest, NamesTravelPercentEncodedAndKeepTheirSpelling) {
    ASSERT_TRUE(path_call("mkdir", "attachments/u", {{"baseDir", 14}, {"recursive", true}}).ok);
    for (std::string name :
         {"mon devoir.pdf", "100% sûr.txt", "été (2).odt", "a+b=c&d#e?.png", "%41 literal.txt"}) {
        auto r = write(uri_component("attachments/u/" + name), bytes(name));
        ASSERT_TRUE(r.ok) << name << ": " << r.value;
        EXPECT_EQ(read_all(appdata / "attachments/u" / name), name);
    }
}

// Covers three open flags in turn: append adds to the file, createNew refuses one that exists, and
// create false refuses one that is missing.
TEST_F(FsServiceTest, WriteOptionsAppendAndCreateNew) {
    ASSERT_TRUE(path_call("mkdir", "attachments", {{"baseDir", 14}, {"recursive", true}}).ok);
    const auto header = uri_component("attachments/log.txt");
    ASSERT_TRUE(write(header, bytes("a")).ok);
    ASSERT_TRUE(write(header, bytes("b"), R"({"baseDir":14,"append":true})").ok);
    EXPECT_EQ(read_all(appdata / "attachments/log.txt"), "ab");
    auto r = write(header, bytes("c"), R"({"baseDir":14,"createNew":true})");
    EXPECT_FALSE(r.ok);
    // The error joins a fixed phrase, the absolute path and the system's error text.
    EXPECT_EQ(r.value, "failed to open file at path: " +
                           (appdata / "attachments/log.txt").string() + " with error: File exists");
    r = write(uri_component("attachments/none.txt"), bytes("c"),
              R"({"baseDir":14,"create":false})");
    EXPECT_EQ(r.value,
              "failed to open file at path: " + (appdata / "attachments/none.txt").string() +
                  " with error: No such file or directory");
    // A list of byte values is accepted as the content too.
    ASSERT_TRUE(write(header, json::array({104, 105})).ok);
    EXPECT_EQ(read_all(appdata / "attachments/log.txt"), "hi");
}

// Each row must be refused before anything is written, which the two is_empty checks after the
// loop confirm.
TEST_F(FsServiceTest, WriteRefusals) {
    ASSERT_TRUE(path_call("mkdir", "attachments/u", {{"baseDir", 14}, {"recursive", true}}).ok);
    stdfs::create_directories(outside);
    const std::string ok_path = uri_component("attachments/u/x.txt");
    struct Case {
        std::optional<std::string> path;
        shell::InvokeBody body;
        std::optional<std::string> options;
        std::string error;
    } const cases[] = {
        {uri_component((outside / "x.txt").string()), bytes("x"), R"({"baseDir":14})",
         "forbidden path: " + (outside / "x.txt").string()},
        {uri_component((outside / "x.txt").string()), bytes("x"), std::nullopt,
         "forbidden path: " + (outside / "x.txt").string()},
        {uri_component("attachments/../../elsewhere/x.txt"), bytes("x"), R"({"baseDir":14})",
         "cannot traverse directory, rewrite the path without the use of `../`"},
        {"attachments%2Fu%2F%FF.txt", bytes("x"), R"({"baseDir":14})", "path is not a valid UTF-8"},
        {"attachments%2Fu%2Fw%0", bytes("x"), R"({"baseDir":14})",
         "path has a malformed percent escape"},
        {"attachments%2Fu%2Fw%zz.bin", bytes("x"), R"({"baseDir":14})",
         "path has a malformed percent escape"},
        {std::nullopt, bytes("x"), R"({"baseDir":14})", "missing file path"},
        {ok_path, bytes("x"), "{baseDir:14", "invalid `options` header: not JSON"},
        {ok_path, bytes("x"), "[14]", "invalid `options` header: expected a JSON object"},
        {ok_path, bytes("x"), R"({"append":"yes"})",
         "invalid `options` header: `append` must be a boolean"},
        {ok_path, json{{"data", "x"}}, R"({"baseDir":14})", "unexpected invoke body"},
        {ok_path, json::array({1, 256}), R"({"baseDir":14})", "unexpected invoke body"},
        {ok_path, json::array({1, "2"}), R"({"baseDir":14})", "unexpected invoke body"},
        {uri_component("http://example.com/x"), bytes("x"), R"({"baseDir":14})",
         "URL is not a valid path"},
    };
    // Rows cover a path outside scope with and without a base, a `../` refused even where it would
    // resolve, bytes that are not UTF-8 after decoding, broken escapes refused by strict decoding,
    // a missing path header, bad options headers, bodies that are not raw bytes or integers from 0
    // to 255, and a non-file URL.
    for (const auto& c : cases) {
        auto r = write(c.path, c.body, c.options);
        EXPECT_FALSE(r.ok) << c.error;
        EXPECT_EQ(r.value, c.error);
    }
    EXPECT_TRUE(stdfs::is_empty(outside));
    EXPECT_TRUE(stdfs::is_empty(appdata / "attachments/u"));
}

// Failures from the system are reported as a fixed phrase for the step that failed, the absolute
// path and the system's text.
TEST_F(FsServiceTest, DirectoryAndRemovalFailuresCarryTheSystemText) {
    auto missing = appdata / "attachments/gone";
    // Removing a missing path fails at the metadata lookup, before any removal is tried.
    auto r = path_call("remove", "attachments/gone", {{"baseDir", 14}, {"recursive", true}});
    EXPECT_EQ(r.value, "failed to get metadata of path: " + missing.string() +
                           " with error: No such file or directory");
    // Without recursive, mkdir needs the parent directory to exist already.
    r = path_call("mkdir", "attachments/a/b", {{"baseDir", 14}});
    EXPECT_EQ(r.value,
              "failed to create directory at path: " + (appdata / "attachments/a/b").string() +
                  " with error: No such file or directory");
    ASSERT_TRUE(path_call("mkdir", "attachments/a/b", {{"baseDir", 14}, {"recursive", true}}).ok);
    std::ofstream(appdata / "attachments/a/b/f") << "x";
    // A non-recursive remove of a folder that still holds a file fails with the system's text.
    r = path_call("remove", "attachments/a", {{"baseDir", 14}});
    EXPECT_EQ(r.value, "failed to remove path: " + (appdata / "attachments/a").string() +
                           " with error: Directory not empty");
    // A plain file goes without `recursive`.
    EXPECT_TRUE(path_call("remove", "attachments/a/b/f", {{"baseDir", 14}}).ok);
    // An absolute path outside scope is refused before recursive mkdir creates anything, so
    // outside is never created.
    r = path_call("mkdir", (outside / "d").string(), {{"recursive", true}});
    EXPECT_EQ(r.value, "forbidden path: " + (outside / "d").string());
    EXPECT_FALSE(stdfs::exists(outside));
    // baseDir must be a JSON integer; the string "14" is refused with the option named.
    r = path_call("mkdir", "attachments", {{"baseDir", "14"}});
    EXPECT_EQ(
        r.value,
        "invalid args `options` for command `mkdir`: `baseDir` must be a non-negative integer");
}

// The scope covers appdata itself and not only what lies beneath it; a file: URL with a single
// slash is accepted as an absolute path.
TEST_F(FsServiceTest, TheApplicationDataDirectoryItselfIsInScope) {
    EXPECT_TRUE(path_call("mkdir", appdata.string(), {{"recursive", true}}).ok);
    EXPECT_TRUE(path_call("mkdir", "file:" + (appdata / "x").string(), json::object()).ok);
    EXPECT_TRUE(stdfs::is_directory(appdata / "x"));
}

TEST_F(FsServiceTest, LinksInsideAttachmentsCannotLeadOutside) {
    // The planted links are a folder link inside attachments that points at outside, a file link
    // to an existing file outside, and a dangling link to a file outside that does not exist.
    ASSERT_TRUE(path_call("mkdir", "attachments/u", {{"baseDir", 14}, {"recursive", true}}).ok);
    stdfs::create_directories(outside);
    std::ofstream(outside / "secret.txt") << "keep";
    stdfs::create_directory_symlink(outside, appdata / "attachments/evil");
    stdfs::create_symlink(outside / "secret.txt", appdata / "attachments/u/link.pdf");
    stdfs::create_symlink(outside / "new.txt", appdata / "attachments/u/dangling.pdf");

    auto r =
        path_call("mkdir", "attachments/evil/sub/deeper", {{"baseDir", 14}, {"recursive", true}});
    EXPECT_FALSE(r.ok);
    // The refusal names the path as it was given, not the path the link leads to.
    EXPECT_EQ(r.value, "forbidden path: " + (appdata / "attachments/evil/sub/deeper").string());
    r = write(uri_component("attachments/evil/secret.txt"), bytes("x"));
    EXPECT_FALSE(r.ok) << r.value;
    r = write(uri_component("attachments/u/link.pdf"), bytes("x"));
    EXPECT_FALSE(r.ok) << r.value;
    // A dangling link must not be followed to create its target, which the check on new.txt below
    // confirms.
    r = write(uri_component("attachments/u/dangling.pdf"), bytes("x"));
    EXPECT_FALSE(r.ok) << r.value;
    EXPECT_EQ(read_all(outside / "secret.txt"), "keep");
    EXPECT_FALSE(stdfs::exists(outside / "sub"));
    EXPECT_FALSE(stdfs::exists(outside / "new.txt"));

    // Removing the attachment removes the link, never what it points at.
    ASSERT_TRUE(path_call("remove", "attachments/u", {{"baseDir", 14}, {"recursive", true}}).ok);
    EXPECT_EQ(read_all(outside / "secret.txt"), "keep");
}

// Dropped paths widen the write scope: a dropped folder covers what lies under it, a dropped file
// covers itself, and a sibling stays forbidden.
TEST_F(FsServiceTest, DroppedPathsBecomeWritable) {
    stdfs::create_directories(outside / "folder/inner");
    std::ofstream(outside / "single.txt") << "x";
    service.on_event({shell::RunEvent::Kind::FilesDropped,
                      {(outside / "folder").string(), (outside / "single.txt").string()}});
    EXPECT_TRUE(write(uri_component((outside / "folder/inner/a.txt").string()), bytes("a")).ok);
    EXPECT_TRUE(write(uri_component((outside / "single.txt").string()), bytes("b")).ok);
    auto r = write(uri_component((outside / "other.txt").string()), bytes("c"));
    EXPECT_EQ(r.value, "forbidden path: " + (outside / "other.txt").string());
}

TEST_F(FsServiceTest, ModeIsAppliedAndUnnamedDirectoriesDropOut) {
    // Patterns under a directory the system cannot name are left out; the others still apply.
    dirs.forget(platform::BaseDirectory::AppLocalData);
    // After two base directories are forgotten, the call below still succeeds, which shows the
    // remaining scope patterns still apply.
    dirs.forget(platform::BaseDirectory::AppCache);
    auto r =
        path_call("mkdir", "attachments/m", {{"baseDir", 14}, {"recursive", true}, {"mode", 0700}});
    ASSERT_TRUE(r.ok) << r.value;
    auto perms = stdfs::status(appdata / "attachments/m").permissions();
    // Only the permission bits are compared, and they must be owner read, write and execute alone.
    EXPECT_EQ(perms & stdfs::perms::all, stdfs::perms::owner_all);
    // baseDir 15 names no directory in this setup, so the path argument fails before mkdir runs.
    r = path_call("mkdir", "x", {{"baseDir", 15}, {"recursive", true}});
    EXPECT_EQ(r.value, "unknown path");
}

// The system ends a path at a NUL: each of these used to reach the file or folder named by the
// part before it. Nothing may be touched.
TEST_F(FsServiceTest, PathsHoldingANulAreRefusedBeforeAnythingIsTouched) {
    // Two files with known content are planted, and the checks after the loop show that no row
    // changed them.
    stdfs::create_directories(appdata / "attachments/u1");
    stdfs::create_directories(appdata / "attachments/u2");
    std::ofstream(appdata / "attachments/u1/doc.txt") << "original";
    std::ofstream(appdata / "attachments/u2/keep.pdf") << "keep";
    // A one-character string holding NUL, which each row splices into its path.
    const std::string nul(1, '\0');
    const std::string refused = "path must not contain a NUL character";
    const std::string not_url = "URL is not a valid path";
    const json recursive = {{"baseDir", 14}, {"recursive", true}};
    // The last two rows put an encoded %00 inside a file URL; they fail as not a valid URL path
    // and not with the NUL message.
    struct Case {
        std::string command;
        std::string path;
        std::string error;
    } const cases[] = {
        {"remove", "attachments/u2/" + nul + "gone", refused},
        {"remove", "attachments/" + nul, refused},
        {"remove", (appdata / "attachments/u2").string() + nul + "/x", refused},
        {"mkdir", "attachments/u3" + nul + "/inner", refused},
        {"mkdir", nul, refused},
        {"write_file", "attachments/u1/doc.txt" + nul + ".exe", refused},
        {"write_file", "attachments/u1/" + nul, refused},
        {"remove", "file://" + uri_component((appdata / "attachments/u2").string()) + "%00x",
         not_url},
        {"write_file", "file://" + (appdata / "attachments/u1/doc.txt").string() + "%00.exe",
         not_url},
    };
    for (const auto& c : cases) {
        // write_file rows send their path through the header, so the NUL arrives percent-encoded
        // and the service decodes it; the other rows put it raw in the JSON body.
        Reply r = c.command == "write_file" ? write(uri_component(c.path), bytes("overwritten"))
                                            : path_call(c.command, c.path, recursive);
        EXPECT_FALSE(r.ok) << c.command << " " << json(c.path).dump();
        EXPECT_EQ(r.value, c.error) << c.command << " " << json(c.path).dump();
    }
    EXPECT_EQ(read_all(appdata / "attachments/u1/doc.txt"), "original");
    EXPECT_EQ(read_all(appdata / "attachments/u2/keep.pdf"), "keep");
    EXPECT_FALSE(stdfs::exists(appdata / "attachments/u3"));
    // Exactly u1 and u2 remain under attachments, so no row created u3 or anything else.
    EXPECT_EQ(std::distance(stdfs::directory_iterator(appdata / "attachments"),
                            stdfs::directory_iterator()),
              2);
}

// Pipes, sockets and devices planted among the attachments: every command answers at once and
// leaves them as they are. A write into a pipe without a reader used to wait forever.
TEST_F(FsServiceTest, OnlyRegularFilesAndFoldersAreActedOn) {
    const stdfs::path dir = appdata / "attachments/u";
    stdfs::create_directories(dir);
    // Two FIFOs: one with no reader, and one held open for reading without blocking so that any
    // bytes written into it can be detected afterwards.
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo((dir / "read pipe").c_str(), 0600), 0);
    const int reader = ::open((dir / "read pipe").c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    // Binding a Unix socket leaves a socket file at the path; sun_path has a fixed size, hence the
    // length check before copying.
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const std::string sock_path = (dir / "sock").string();
    ASSERT_LT(sock_path.size(), sizeof addr.sun_path);
    // addr was zero-initialized, so the copied path stays NUL-terminated.
    sock_path.copy(addr.sun_path, sock_path.size());
    ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    std::vector<std::string> specials = {"pipe", "read pipe", "sock"};
    // A device node needs the privilege to make one; without it that row is left out.
    if (::mknod((dir / "null").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0)
        specials.push_back("null");

    const json recursive = {{"baseDir", 14}, {"recursive", true}};
    // For each special file, both write modes fail as not a regular file, remove fails with and
    // without recursive, mkdir on it gets the system's Not a directory, and mkdir beneath it
    // fails.
    for (const auto& name : specials) {
        const std::string rel = "attachments/u/" + name;
        const std::string abs = (dir / name).string();
        Reply r = write(uri_component(rel), bytes("x"));
        EXPECT_EQ(r.value,
                  "failed to open file at path: " + abs + " with error: not a regular file");
        r = write(uri_component(rel), bytes("x"), R"({"baseDir":14,"append":true})");
        EXPECT_EQ(r.value,
                  "failed to open file at path: " + abs + " with error: not a regular file");
        for (const json& options : {recursive, json{{"baseDir", 14}}}) {
            r = path_call("remove", rel, options);
            EXPECT_EQ(r.value, "failed to remove path: " + abs +
                                   " with error: not a regular file or folder");
        }
        r = path_call("mkdir", rel, recursive);
        EXPECT_EQ(r.value,
                  "failed to create directory at path: " + abs + " with error: Not a directory");
        r = path_call("mkdir", rel + "/inner", recursive);
        EXPECT_FALSE(r.ok) << name;
        // symlink_status looks at the node itself, so these checks show it still exists and was
        // not replaced by a regular file.
        EXPECT_TRUE(stdfs::exists(stdfs::symlink_status(dir / name))) << name;
        EXPECT_FALSE(stdfs::is_regular_file(stdfs::symlink_status(dir / name))) << name;
    }
    char buf[8];
    // The reader does not block, so read returns 0 or -1 at once; a positive count would mean
    // bytes reached the pipe.
    EXPECT_LE(::read(reader, buf, sizeof buf), 0) << "something was written into the pipe";
    // A folder is no file to write either, and the folder holding them all goes whole.
    EXPECT_EQ(write(uri_component("attachments/u"), bytes("x")).value,
              "failed to open file at path: " + dir.string() + " with error: Is a directory");
    ::close(reader);
    ::close(sock);
    // Although remove refuses each special file on its own, a recursive remove of the folder
    // holding them succeeds.
    EXPECT_TRUE(path_call("remove", "attachments/u", recursive).ok);
    EXPECT_FALSE(stdfs::exists(dir));
}

TEST_F(FsServiceTest, AWriteModeKeepsOnlyThePermissionBits) {
    ASSERT_TRUE(path_call("mkdir", "attachments/m", {{"baseDir", 14}, {"recursive", true}}).ok);
    // umask can only be read by setting it, so it is set to 0 and restored at once.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    // The values include setuid, setgid and sticky bits, all twelve mode bits, and a value well
    // past the mode range.
    const long long modes[] = {04755, 02755, 01777, 07777, 0640, 0xFFFFFFFF, 06000};
    for (long long mode : modes) {
        const std::string name = "attachments/m/f" + std::to_string(mode);
        const std::string options = R"({"baseDir":14,"mode":)" + std::to_string(mode) + "}";
        ASSERT_TRUE(write(uri_component(name), bytes("x"), options).ok) << mode;
        struct stat st {};
        ASSERT_EQ(::stat((appdata / name).c_str(), &st), 0);
        // The expected mode keeps the low nine bits less the umask: with a umask of 022, 04755
        // gives 0755 and 0xFFFFFFFF gives 0777 & ~022 = 0755.
        EXPECT_EQ(st.st_mode & 07777, static_cast<mode_t>(mode) & 0777 & ~mask) << std::oct << mode;
    }
}

}  // namespace
