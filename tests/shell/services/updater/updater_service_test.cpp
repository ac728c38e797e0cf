/*
 * Runs UpdaterService end to end against one HTTPS test server that the whole suite shares. Each
 * test builds a service through the fixture, which wires in a fake host, a fake launcher, a
 * scripted environment and the fixture's current bounds and limits. The test then sends commands
 * and waits for each answer through a promise. Download progress reaches the Page sink as channel
 * messages. Cleanup, launch and exit are recorded in one list, so the order of an install can be
 * checked. The tests cover check outcomes, offers, download, minisign verification and launch,
 * proxies, redirects, and the time, size and archive bounds.
 */
#include "shell/services/updater/updater_service.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sodium.h>
#include <sys/socket.h>

#include <fstream>
#include <future>
#include <mutex>
#include <regex>
#include <set>
#include <sstream>

#include "../support/service_call.h"
#include "declaration/declaration.h"
#include "fake_launcher.h"
#include "https_test_server.h"
#include "shell/bridge/host.h"
#include "silent_port.h"
#include "test_text.h"
#include "zip_fixture.h"

using namespace updater;
using updater_test::b64;
using updater_test::read_file;
namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Ends in a slash, so the key file names are appended directly.
const std::string kSigning = std::string(VELQUIST_SOURCE_DIR) + "/tests/fixtures/update-signing/";

// Signs with the test update key through the minisign tool; the base64 text a manifest carries.
std::string sign(const fs::path& dir, const std::string& bytes) {
    auto file = dir / "package.bin";
    std::ofstream(file, std::ios::binary) << bytes;
    std::string cmd = "minisign -S -s '" + kSigning + "update.key' -m '" + file.string() +
                      "' -x '" + file.string() +
                      ".minisig' -t 'velquist test' </dev/null >/dev/null 2>&1";
    if (std::system(cmd.c_str()) != 0) return {};
    return b64(read_file(file.string() + ".minisig"));
}

// Binds port 0 so the system picks a free loopback port, reads that port back and closes the
// socket. A connection to the port is then refused, because nothing listens on it.
int closed_port() {
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    close(s);
    return ntohs(a.sin_port);
}

// Service threads send channel messages, so Page stores them under a lock as "<channel id>
// <payload JSON>"; emitted events are dropped.
class Page final : public shell::PageSink {
  public:
    void channel_message(std::uint32_t id, const nlohmann::ordered_json& payload) override {
        std::lock_guard lock(mutex);
        messages.push_back(std::to_string(id) + " " + payload.dump());
    }
    void emit_event(const std::string&, const json&) override {}
    std::mutex mutex;
    std::vector<std::string> messages;
};

struct RawReply {
    bool ok;
    std::string body;
};

class UpdaterServiceTest : public ::testing::Test {
  protected:
    // One server serves files from work_ for the whole suite. Tests put files under their own
    // names, and putting a name again replaces what it serves.
    static void SetUpTestSuite() { server_ = new updater_test::HttpsTestServer(work_.path()); }
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
    }

    UpdaterServiceTest() : runtime_(2) {
        decl_.package.name = "velquist";
        decl_.package.version = *declaration::SemVer::parse("0.1.9");
        host_.declaration = &decl_;
        host_.runtime = &runtime_;
        host_.resources = &resources_;
        host_.page = &page_;
        // cleanup and exit_process add to events_, so the test can check their order. exit_process
        // also fulfils exited_, so a fixture can take only one exit.
        host_.cleanup = [this] { record("cleanup"); };
        host_.exit_process = [this](int code) {
            record("exit " + std::to_string(code));
            exited_.set_value(code);
        };
        // Recording "launch" here places the installer start between cleanup and exit in events_.
        launcher_->on_launch = [this] { record("launch"); };
    }

    // Builds a new service from the fixture's current fields, so a test changes bounds_, env_, the
    // limits or insecure_transport_ before calling this. TMPDIR always points at tmp_, so
    // downloads land where temp_entries looks. Every other name is read from env_ at the moment
    // the service asks for it. With trust_ca false the test CA is not added, and the server's
    // certificate fails verification.
    std::unique_ptr<UpdaterService> service(std::vector<std::string> endpoints,
                                            bool trust_ca = true) {
        UpdaterDeps deps;
        if (trust_ca) deps.extra_ca_file = server_->ca_file();
        deps.launcher = launcher_;
        deps.env = [this](const std::string& n) -> std::optional<std::string> {
            if (n == "TMPDIR") return tmp_.path().string();
            if (auto it = env_.find(n); it != env_.end()) return it->second;
            return std::nullopt;
        };
        deps.current_exe = [] {
            return std::expected<fs::path, std::string>("/opt/velquist/velquist");
        };
        deps.exchange_bounds = bounds_;
        deps.download_limits = download_limits_;
        deps.zip_limits = zip_limits_;
        auto s = std::make_unique<UpdaterService>(std::move(deps));
        s->init(host_, {{"endpoints", endpoints},
                        {"pubkey", b64(read_file(kSigning + "update.pub"))},
                        {"dangerousInsecureTransportProtocol", insecure_transport_},
                        {"windows", {{"installMode", "passive"}}}});
        return s;
    }

    // Offers 0.2.0 from `url` with `signature`, asks for its download and install and gives the
    // error text it fails with.
    std::string failed_install(const std::string& url, const std::string& signature) {
        server_->put("case.json", offer_manifest(url, signature));
        auto s = service({server_->url("/manifest/case.json")});
        auto offer = call(*s, "check", json::object());
        EXPECT_TRUE(offer.ok) << offer.body;
        // Returns an empty text when the check fails, and no expected error is empty.
        if (!offer.ok) return {};
        {
            // Clears earlier messages, so the caller sees only this download's.
            std::lock_guard lock(page_.mutex);
            page_.messages.clear();
        }
        // The onEvent value names channel 3, which Page records with a leading "3 ".
        return error_of(
            call(*s, "download_and_install",
                 {{"rid", json::parse(offer.body)["rid"]}, {"onEvent", "__CHANNEL__:3"}}));
    }

    // The temporary folder's entries.
    std::vector<std::string> temp_entries() const {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(tmp_.path()))
            out.push_back(e.path().filename().string());
        return out;
    }

    // handle returns whether the command exists. The answer arrives later through the responder,
    // and f.get() blocks until the promise is set.
    RawReply call(shell::Service& s, const std::string& command, json args) {
        std::promise<shell::Answer> p;
        auto f = p.get_future();
        shell::InvokeRequest request;
        request.body = std::move(args);
        shell::Responder responder([&p](shell::Answer a) { p.set_value(std::move(a)); });
        EXPECT_TRUE(s.handle(command, request, responder, {}));
        auto a = f.get();
        return {a.ok, std::string(a.body.begin(), a.body.end())};
    }

    std::string error_of(const RawReply& r) {
        // A success becomes "(no error) " plus its body, so it can never equal an expected error
        // text. An error body is a JSON string.
        return r.ok ? "(no error) " + r.body : json::parse(r.body).get<std::string>();
    }

    void record(const std::string& e) {
        std::lock_guard lock(events_mutex_);
        events_.push_back(e);
    }

    // A manifest offering 0.2.0 with one platform entry.
    std::string offer_manifest(const std::string& url, const std::string& signature) {
        // The leading "v" of the version is dropped in the offer, which reports 0.2.0, while
        // pub_date comes back unchanged. windows-x86_64 is the only platform entry, and every
        // offer in these tests is made from it.
        return json{{"version", "v0.2.0"},
                    {"notes", "Nouveautés"},
                    {"pub_date", "2026-12-01T10:00:00+01:00"},
                    {"platforms", {{"windows-x86_64", {{"url", url}, {"signature", signature}}}}}}
            .dump();
    }

    static testing_support::TempDir work_;
    static updater_test::HttpsTestServer* server_;
    testing_support::TempDir tmp_;      // the system's temporary folder for the service
    testing_support::TempDir signing_;  // packages are signed here
    declaration::Declaration decl_;
    shell::Runtime runtime_;
    shell::ResourceTable resources_;
    Page page_;
    shell::Host host_;
    std::shared_ptr<updater_test::FakeLauncher> launcher_ =
        std::make_shared<updater_test::FakeLauncher>();
    std::map<std::string, std::string> env_;
    // These keep their defaults unless a test changes them before calling service().
    ExchangeBounds bounds_;
    DownloadLimits download_limits_;
    ZipLimits zip_limits_;
    bool insecure_transport_ = false;
    std::promise<int> exited_;
    std::mutex events_mutex_;
    std::vector<std::string> events_;
};

// Static members need a single definition outside the class.
testing_support::TempDir UpdaterServiceTest::work_;
updater_test::HttpsTestServer* UpdaterServiceTest::server_ = nullptr;

}  // namespace

TEST_F(UpdaterServiceTest, CheckOutcomesAgainstTheServer) {
    server_->put("not-json.json", "<html>maintenance</html>");
    server_->put(
        "same.json",
        R"({"version":"0.1.9","platforms":{"windows-x86_64":{"url":"https://x/p","signature":"s"}}})");
    const std::string unreachable =
        "https://127.0.0.1:" + std::to_string(closed_port()) + "/updates/latest.json";
    // A 204 from the first endpoint is already an answer, null, even though the second endpoint is
    // unreachable. A manifest whose version equals the declared 0.1.9 also answers null. A 500
    // gives a fixed message without a URL, while send, decoding and redirect failures name the
    // URL.
    struct Case {
        std::vector<std::string> endpoints;
        bool ok;
        std::string answer;  // JSON text, or the error text
    } cases[] = {
        {{server_->url("/status/204"), unreachable}, true, "null"},
        {{server_->url("/manifest/same.json")}, true, "null"},
        {{server_->url("/status/500")},
         false,
         "Could not fetch a valid release JSON from the remote"},
        {{unreachable}, false, "error sending request for url (" + unreachable + ")"},
        {{server_->url("/manifest/not-json.json")}, false, "error decoding response body"},
        {{server_->url("/loop")},
         false,
         "error following redirect for url (" + server_->url("/loop") + ")"},
    };
    for (const auto& c : cases) {
        auto s = service(c.endpoints);
        auto r = call(*s, "check", json::object());
        EXPECT_EQ(r.ok, c.ok) << c.endpoints[0] << ": " << r.body;
        EXPECT_EQ(r.ok ? r.body : error_of(r), c.answer) << c.endpoints[0];
    }
}

// Without the test CA the TLS handshake fails, which the check reports as a send error.
TEST_F(UpdaterServiceTest, UntrustedCertificateIsNoAnswer) {
    auto s = service({server_->url("/status/204")}, /*trust_ca=*/false);
    EXPECT_EQ(error_of(call(*s, "check", json::object())),
              "error sending request for url (" + server_->url("/status/204") + ")");
}

TEST_F(UpdaterServiceTest, OfferDownloadVerifyAndInstall) {
    // 2 + 9,000 = 9,002 bytes, the contentLength that the Started event must report.
    const std::string package = "MZ" + std::string(9000, 'p');
    const std::string signature = sign(tmp_.path(), package);
    ASSERT_FALSE(signature.empty()) << "minisign failed";
    server_->put("pkg.exe", package);
    server_->put("offer.json", offer_manifest(server_->url("/files/pkg.exe"), signature));

    auto s = service({server_->url("/manifest/offer.json")});
    auto offer = call(*s, "check", json::object());
    ASSERT_TRUE(offer.ok) << offer.body;
    std::smatch m;
    // Group 1 is the resource id; group 2 is the rest of the offer, compared exactly. rawJson must
    // match the manifest text the server sent.
    ASSERT_TRUE(std::regex_match(offer.body, m, std::regex(R"(\{"rid":(\d+),(.*)\})")))
        << offer.body;
    EXPECT_EQ(m[2].str(),
              R"("currentVersion":"0.1.9","version":"0.2.0","date":"2026-12-01T10:00:00+01:00",)"
              R"("body":"Nouveautés","rawJson":)" +
                  offer_manifest(server_->url("/files/pkg.exe"), signature));

    bool answered = false;
    shell::InvokeRequest request;
    // The download and install goes to channel 7, so every progress message starts with "7 ".
    request.body = json{{"rid", std::stoul(m[1])}, {"onEvent", "__CHANNEL__:7"}};
    ASSERT_TRUE(s->handle("download_and_install", request,
                          shell::Responder([&](shell::Answer) { answered = true; }), {}));
    auto f = exited_.get_future();
    // On success the service exits instead of answering, so the test waits for the exit code and
    // the responder must never have run.
    ASSERT_EQ(f.get(), 0);
    EXPECT_FALSE(answered);

    {
        std::lock_guard lock(page_.mutex);
        // At least Started, one Progress and Finished. Indexes count from 0 with no gaps, and the
        // Progress chunks must add up to the package size; substr(2) drops the "7 " prefix.
        ASSERT_GE(page_.messages.size(), 3u);
        EXPECT_EQ(page_.messages.front(),
                  R"(7 {"index":0,"message":{"event":"Started","data":{"contentLength":9002}}})");
        EXPECT_EQ(page_.messages.back(),
                  "7 {\"index\":" + std::to_string(page_.messages.size() - 1) +
                      ",\"message\":{\"event\":\"Finished\"}}");
        std::size_t total = 0;
        for (std::size_t i = 1; i + 1 < page_.messages.size(); ++i) {
            auto msg = json::parse(page_.messages[i].substr(2));
            EXPECT_EQ(msg["index"], i);
            EXPECT_EQ(msg["message"]["event"], "Progress");
            total += msg["message"]["data"]["chunkLength"].get<std::size_t>();
        }
        EXPECT_EQ(total, package.size());
    }

    std::vector<fs::path> folders;
    for (const auto& e : fs::directory_iterator(tmp_.path()))
        if (e.is_directory()) folders.push_back(e.path());
    // Exactly one folder is made in TMPDIR, named after app and version with six random letters or
    // digits. It holds the installer byte for byte as downloaded.
    ASSERT_EQ(folders.size(), 1u);
    EXPECT_TRUE(std::regex_match(folders[0].filename().string(),
                                 std::regex("velquist-0\\.2\\.0-updater-[A-Za-z0-9]{6}")));
    auto installer = folders[0] / "velquist-0.2.0-installer.exe";
    EXPECT_EQ(read_file(installer), package);
    ASSERT_EQ(launcher_->launched.size(), 1u);
    EXPECT_EQ(launcher_->launched[0].program, installer.string());
    // The parameters that the passive install mode set in service() gives the launched installer.
    EXPECT_EQ(launcher_->launched[0].parameters, "/P /R /UPDATE /ARGS");
    std::lock_guard lock(events_mutex_);
    // Cleanup runs before the installer is launched, and exit comes last.
    EXPECT_EQ(events_, (std::vector<std::string>{"cleanup", "launch", "exit 0"}));
}

TEST_F(UpdaterServiceTest, DownloadFailuresAnswerAndKeepRunning) {
    const std::string package = "MZ-chunked" + std::string(9000, 'c');
    const std::string signature = sign(tmp_.path(), package);
    ASSERT_FALSE(signature.empty());
    server_->put("chunked.exe", package);
    server_->put("empty.exe", "");
    // A 404 fails before any message is sent. A chunked reply has no length, so Started reports
    // null, and the bad signature is found only after the download. The empty file sends only
    // Finished before verification fails.
    struct Case {
        std::string url, signature, error;
        const char* first_message;  // nullptr: no message at all
    } cases[] = {
        {server_->url("/files/missing.exe"), signature,
         "Download request failed with status: 404 Not Found", nullptr},
        {server_->url("/chunked/chunked.exe"), b64("untrusted comment: x\n"),
         "Invalid encoding in minisign data",
         R"({"event":"Started","data":{"contentLength":null}})"},
        {server_->url("/files/empty.exe"), signature, "The signature verification failed",
         R"({"event":"Finished"})"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(failed_install(c.url, c.signature), c.error) << c.url;
        std::lock_guard lock(page_.mutex);
        if (c.first_message) {
            ASSERT_FALSE(page_.messages.empty()) << c.url;
            EXPECT_EQ(page_.messages[0],
                      std::string("3 {\"index\":0,\"message\":") + c.first_message + "}");
        } else {
            EXPECT_TRUE(page_.messages.empty()) << c.url;
        }
    }
    // No row may launch anything, clean up or exit.
    EXPECT_TRUE(launcher_->launched.empty());
    EXPECT_TRUE(events_.empty());
}

TEST_F(UpdaterServiceTest, CommandsAndArguments) {
    auto s = service({server_->url("/status/204")});
    shell::InvokeRequest request;
    // Unknown commands make handle return false.
    EXPECT_FALSE(s->handle("download", request, shell::Responder(), {}));
    EXPECT_FALSE(s->handle("install", request, shell::Responder(), {}));
    // 12345 was never handed out as a resource id, so the lookup fails.
    EXPECT_EQ(
        error_of(call(*s, "download_and_install", {{"rid", 12345}, {"onEvent", "__CHANNEL__:1"}})),
        "resource id 12345 is invalid");
    EXPECT_NE(error_of(call(*s, "download_and_install", {{"onEvent", "__CHANNEL__:1"}}))
                  .find("missing required key rid"),
              std::string::npos);
    // timeout is accepted as plain seconds or as a secs/nanos object, while a string is refused.
    EXPECT_TRUE(call(*s, "check", {{"timeout", 30}, {"headers", {{"X-A", "b"}}}}).ok);
    EXPECT_TRUE(call(*s, "check", {{"timeout", {{"secs", 1}, {"nanos", 500}}}}).ok);
    EXPECT_FALSE(call(*s, "check", {{"timeout", "soon"}}).ok);

    // A service built with default dependencies still refuses an http endpoint in init, by
    // throwing.
    UpdaterService plain;
    EXPECT_THROW(plain.init(host_, {{"endpoints", {"http://127.0.0.1/updates/latest.json"}},
                                    {"pubkey", "k"}}),
                 std::runtime_error);
    // init runs a second time to read the message, because EXPECT_THROW discards the exception.
    try {
        plain.init(host_,
                   {{"endpoints", {"http://127.0.0.1/updates/latest.json"}}, {"pubkey", "k"}});
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(),
                     "The configured updater endpoint must use a secure protocol like `https`.");
    }
}

TEST_F(UpdaterServiceTest, ProxiesComeFromTheServicesEnvironment) {
    // Nothing listens on this port, so any request sent through this proxy fails.
    const std::string dead_proxy = "http://127.0.0.1:" + std::to_string(closed_port());
    const std::string endpoint = server_->url("/status/204");
    // An http endpoint redirected to the https one; only settings that allow insecure transport
    // reach it at all.
    insecure_transport_ = true;
    const std::string from_http = server_->plain_url("/redirect?to=") + endpoint;
    struct Case {
        std::map<std::string, std::string> env;
        bool reaches_server;
        std::string first = "";  // the endpoint asked, when not the https one
    } cases[] = {
        {{}, true},
        {{{"HTTPS_PROXY", dead_proxy}}, false},
        {{{"ALL_PROXY", dead_proxy}}, false},
        {{{"HTTP_PROXY", dead_proxy}}, true},  // an http proxy is not used for https addresses
        {{{"https_proxy", dead_proxy}, {"NO_PROXY", "127.0.0.1"}}, true},
        {{{"HTTPS_PROXY", dead_proxy}, {"REQUEST_METHOD", "GET"}}, true},
        // Each hop takes the proxy of its own scheme: the http hop goes direct, the https one
        // through the https proxy.
        {{}, true, from_http},
        {{{"HTTPS_PROXY", dead_proxy}}, false, from_http},
        {{{"HTTP_PROXY", dead_proxy}, {"NO_PROXY", "127.0.0.1"}}, true, from_http},
    };
    for (const auto& c : cases) {
        // env_ is set before the service is built, and the deps.env callback reads it whenever the
        // service asks.
        env_ = c.env;
        auto s = service({c.first.empty() ? endpoint : c.first});
        auto r = call(*s, "check", json::object());
        EXPECT_EQ(r.ok, c.reaches_server) << c.first << r.body;
        if (!c.reaches_server) {
            // The error names the https endpoint even in the from_http rows. The http hop goes
            // direct, and the https hop, sent through the dead proxy, is the one that fails.
            EXPECT_EQ(error_of(r), "error sending request for url (" + endpoint + ")");
        }
    }
}

namespace {
// The error texts of an exchange that a server ends too slowly: before its head is whole, and
// after.
std::string head_error(const std::string& url) {
    return "error sending request for url (" + url + ")";
}
std::string body_error(const std::string& url) {
    return "request or response body error for url (" + url + ")";
}
}  // namespace

TEST_F(UpdaterServiceTest, ChecksEndAtTheBoundsHoweverSlowTheServer) {
    // Low enough to keep the suite quick; the rate stays 1,024 bytes a window.
    bounds_.window = bounds_.head = std::chrono::seconds(3);
    updater_test::SilentPort silent;
    struct Case {
        const char* name;
        std::string endpoint;
        std::string error;
    } cases[] = {
        {"accepts and never answers", silent.url("/updates/latest.json"),
         head_error(silent.url("/updates/latest.json"))},
        {"reads the request and never answers", server_->url("/silent"),
         head_error(server_->url("/silent"))},
        {"a head that drips below the rate", server_->url("/driphead/100"),
         head_error(server_->url("/driphead/100"))},
        {"a head that comes fast and never ends", server_->url("/driphead/10"),
         head_error(server_->url("/driphead/10"))},
        {"a body that drips below the rate", server_->url("/drip/600/100"),
         body_error(server_->url("/drip/600/100"))},
    };
    // Every row fails with the error its text names and takes at least one window. The 30 s
    // ceiling confirms that the bound, not the server, ended the check.
    for (const auto& c : cases) {
        auto s = service({c.endpoint});
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(error_of(call(*s, "check", json::object())), c.error) << c.name;
        const auto took = std::chrono::steady_clock::now() - start;
        // Each server would hold the check for a minute or more; only the bounds end it sooner.
        EXPECT_GE(took, bounds_.window) << c.name;
        EXPECT_LT(took, bounds_.window + std::chrono::seconds(30)) << c.name;
    }
}

TEST_F(UpdaterServiceTest, OffersOfOneManifestShareOneKeptUpdate) {
    // Notes of 60 KiB, 61,440 bytes, make each manifest large. Only the notes letter changes
    // between versions.
    auto manifest = [this](char notes) {
        auto m = json::parse(offer_manifest("https://127.0.0.1/p.exe", "sig"));
        m["notes"] = std::string(60 << 10, notes);
        return m.dump();
    };
    server_->put("big.json", manifest('n'));
    auto s = service({server_->url("/manifest/big.json")});
    std::set<std::uint32_t> rids;
    auto kept = [&](json args) -> std::shared_ptr<const Update> {
        auto offer = call(*s, "check", std::move(args));
        EXPECT_TRUE(offer.ok) << offer.body;
        if (!offer.ok) return nullptr;
        auto rid = json::parse(offer.body)["rid"].get<std::uint32_t>();
        rids.insert(rid);
        // The offer's resource holds a shared Update, and comparing raw pointers shows whether two
        // offers reuse one kept update.
        auto offered = resources_.get_as<OfferedUpdate>(rid);
        return offered ? offered->shared() : nullptr;
    };
    const auto first = kept(json::object());
    ASSERT_TRUE(first);
    // Five more checks of the unchanged manifest all share the first update.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(kept(json::object()).get(), first.get());
    // Another manifest, or other headers for the download, is another update.
    EXPECT_NE(kept({{"headers", {{"X-A", "b"}}}}).get(), first.get());
    server_->put("big.json", manifest('m'));
    const auto other = kept(json::object());
    ASSERT_TRUE(other);
    EXPECT_NE(other.get(), first.get());
    EXPECT_EQ(other->notes, std::string(60 << 10, 'm'));
    server_->put("big.json", manifest('n'));
    // After switching back to the 'n' manifest, the first update is found again, so kept updates
    // are matched by content and not only by the latest check.
    EXPECT_EQ(kept(json::object()).get(), first.get());
    // Each offer still has its own resource id.
    EXPECT_EQ(rids.size(), 9u);
}

TEST_F(UpdaterServiceTest, SlowButSteadyExchangesArriveWhole) {
    // A window of 2 s asks for 512 bytes a second; the server sends 2 KiB/s, for longer than a
    // window each time.
    bounds_.window = bounds_.head = std::chrono::seconds(2);
    // 12 KiB plus 2 bytes, 12,290 bytes, so at 2 KiB/s the download lasts about six seconds, three
    // windows.
    const std::string package = "MZ" + std::string(12 << 10, 's');
    const std::string signature = sign(signing_.path(), package);
    ASSERT_FALSE(signature.empty());
    server_->put("slow.exe", package);
    auto manifest = json::parse(offer_manifest(server_->url("/slow/256/125/slow.exe"), signature));
    manifest["notes"] = std::string(6 << 10, 'n');
    server_->put("slow.json", manifest.dump());

    auto s = service({server_->url("/slow/256/125/slow.json")});
    auto offer = call(*s, "check", json::object());
    ASSERT_TRUE(offer.ok) << offer.body;
    EXPECT_EQ(json::parse(offer.body)["body"], manifest["notes"]);
    shell::InvokeRequest request;
    request.body = json{{"rid", json::parse(offer.body)["rid"]}, {"onEvent", "__CHANNEL__:5"}};
    std::promise<std::string> failed;
    ASSERT_TRUE(s->handle("download_and_install", request, shell::Responder([&](shell::Answer a) {
                              failed.set_value(std::string(a.body.begin(), a.body.end()));
                          }),
                          {}));
    auto exited = exited_.get_future();
    auto answer = failed.get_future();
    // Polls every 50 ms until the exit. If the responder answered first, the download failed, and
    // answer.get() prints its error body.
    while (exited.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready)
        ASSERT_NE(answer.wait_for(std::chrono::seconds(0)), std::future_status::ready)
            << answer.get();
    EXPECT_EQ(exited.get(), 0);
    ASSERT_EQ(launcher_->launched.size(), 1u);
    EXPECT_EQ(read_file(launcher_->launched[0].program), package);
}

TEST_F(UpdaterServiceTest, HostileDownloadsEndAndLeaveNothing) {
    // Low enough to keep the suite quick; the rate stays 1,024 bytes a window.
    bounds_.window = bounds_.head = std::chrono::seconds(3);
    const std::string package = "MZ" + std::string(3000, 'h');
    const std::string signature = sign(signing_.path(), package);
    ASSERT_FALSE(signature.empty());
    server_->put("h.exe", package);
    const std::string to_plain = server_->url("/redirect?to=") + server_->plain_url("/files/h.exe");
    struct Case {
        const char* name;
        std::string url;
        std::string error;
        // True for the rows where the server stalls or drips, so the run must last at least one
        // window.
        bool waits_for_the_bound = false;
    } cases[] = {
        {"stall after the head", server_->url("/stall/3002"),
         body_error(server_->url("/stall/3002")), true},
        // A byte every 100 ms: never long without one, far below the rate.
        {"a body that drips below the rate", server_->url("/drip/600/100"),
         body_error(server_->url("/drip/600/100")), true},
        {"a head that drips below the rate", server_->url("/driphead/100"),
         head_error(server_->url("/driphead/100")), true},
        {"longer announced than sent", server_->url("/long/h.exe"),
         body_error(server_->url("/long/h.exe"))},
        {"more sent than announced", server_->url("/short/h.exe"),
         body_error(server_->url("/short/h.exe"))},
        {"3 GiB announced", server_->url("/huge"), body_error(server_->url("/huge"))},
        {"redirect to http", to_plain, "error following redirect for url (" + to_plain + ")"},
    };
    for (const auto& c : cases) {
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(failed_install(c.url, signature), c.error) << c.name;
        const auto took = std::chrono::steady_clock::now() - start;
        if (c.waits_for_the_bound) {
            // The server holds the answer for a minute or more; only the bounds end it sooner.
            EXPECT_GE(took, bounds_.window) << c.name;
            EXPECT_LT(took, bounds_.window + std::chrono::seconds(30)) << c.name;
        }
        // Every row must leave the temporary folder empty.
        EXPECT_TRUE(temp_entries().empty()) << c.name;
    }
    // The plain http server must have received no request, so the redirect to http was refused
    // before it was followed.
    EXPECT_EQ(server_->plain_requests(), "");
    EXPECT_TRUE(launcher_->launched.empty());
}

namespace {
#if defined(__SANITIZE_ADDRESS__)
// Under AddressSanitizer the peak memory check below means nothing and is skipped.
constexpr bool kFreedMemoryStaysResident = true;
#else
constexpr bool kFreedMemoryStaysResident = false;
#endif

// "VmRSS" (resident now) or "VmHWM" (the most since the mark was last reset), in bytes.
std::uint64_t resident_bytes(const std::string& field) {
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);)
        if (line.starts_with(field + ":")) return std::stoull(line.substr(field.size() + 1)) * 1024;
    return 0;
}
}  // namespace

TEST_F(UpdaterServiceTest, EndlessBodyEndsAtTheSizeBound) {
    // 256 MiB; the endless body must end at this size.
    download_limits_.max_bytes = 256ull << 20;
    const std::uint64_t before = resident_bytes("VmRSS");
    // On Linux, writing 5 to clear_refs resets the VmHWM peak, so the peak read afterwards covers
    // only this download.
    std::ofstream("/proc/self/clear_refs") << "5";  // the peak starts again from now
    const std::string url = server_->url("/endless");
    EXPECT_EQ(failed_install(url, b64("untrusted comment: x\n")),
              "request or response body error for url (" + url + ")");
    const std::uint64_t peak = resident_bytes("VmHWM");
    EXPECT_GT(peak, 0u);
    // AddressSanitizer keeps freed memory resident in its quarantine, so the figure says nothing
    // there.
    if (!kFreedMemoryStaysResident) {
        // The peak may not exceed the earlier resident size plus the download limit plus 200 MiB,
        // so the body cannot be held whole in memory.
        EXPECT_LT(peak, before + download_limits_.max_bytes + (200ull << 20))
            << "peak " << (peak >> 20) << " MiB, " << (before >> 20) << " MiB before";
    }
    std::lock_guard lock(page_.mutex);
    std::size_t received = 0;
    for (const auto& m : page_.messages)
        if (auto msg = json::parse(m.substr(2))["message"]; msg["event"] == "Progress")
            received += msg["data"]["chunkLength"].get<std::size_t>();
    // The Progress chunks may total no more than the limit but must exceed half of it, so the
    // download really ran up to the bound.
    EXPECT_LE(received, download_limits_.max_bytes);
    EXPECT_GT(received, download_limits_.max_bytes / 2);
}

TEST_F(UpdaterServiceTest, RedirectsAreFollowedToHttpsOnly) {
    auto refused = [](const std::string& from) {
        return "error following redirect for url (" + from + ")";
    };
    const std::string to_plain = server_->url("/redirect?to=") + server_->plain_url("/status/204");
    // From /hops/11, ten redirects reach /hops/1, and its redirect would be the eleventh, so the
    // error names that URL. /hops/10 reaches /status/204 in exactly ten redirects and succeeds.
    const std::string eleven = server_->url("/hops/11/status/204");
    struct Case {
        std::string endpoint;
        bool ok;
        std::string answer;  // JSON text, or the error text
    } cases[] = {
        {server_->url("/redirect?to=") + server_->second_url("/status/204"), true, "null"},
        {server_->url("/hops/10/status/204"), true, "null"},
        {eleven, false, refused(server_->url("/hops/1/status/204"))},
        {to_plain, false, refused(to_plain)},
    };
    for (const auto& c : cases) {
        auto s = service({c.endpoint});
        auto r = call(*s, "check", json::object());
        EXPECT_EQ(r.ok, c.ok) << c.endpoint << ": " << r.body;
        EXPECT_EQ(r.ok ? r.body : error_of(r), c.answer) << c.endpoint;
    }
    // The redirect to plain http is refused before any request reaches the http server.
    EXPECT_EQ(server_->plain_requests(), "");
}

TEST_F(UpdaterServiceTest, HostileArchivesAreRefusedAndLeaveNothing) {
    // At most 4096 entries and 1 MiB, 1,048,576 bytes, uncompressed.
    zip_limits_ = {4096, 1 << 20};
    auto zip = [&](const std::vector<updater_test::ZipEntry>& entries) {
        auto bytes = updater_test::make_zip(entries, signing_.path() / "scratch.zip");
        return std::string(bytes.begin(), bytes.end());
    };
    const std::string msi = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1 installer";
    std::vector<updater_test::ZipEntry> crowd;
    for (int i = 0; i < 10000; ++i) crowd.push_back({"f" + std::to_string(i) + ".txt", "x"});
    crowd.push_back({"velquist.msi", msi});
    // The entry holds the installer plus 512 KiB of zeros, but its recorded size is then rewritten
    // to the installer's length alone.
    std::string lying = zip({{"velquist.msi", msi + std::string(512 << 10, '\0')}});
    updater_test::set_recorded_size(lying, msi.size());
    struct Case {
        const char* name;
        std::string package;
        std::string error;
    } cases[] = {
        {"bomb",
         zip({{"a.txt", std::string(600 << 10, '\0')},
              {"velquist.msi", msi},
              {"b.txt", std::string(600 << 10, '\0')}}),
         "Invalid zip archive: more than 1048576 bytes uncompressed"},
        {"directory that understates a size", lying,
         "Invalid zip archive: entry larger than its recorded size `velquist.msi`"},
        {"10,000 entries", zip(crowd), "Invalid zip archive: more than 4096 entries"},
    };
    for (const auto& c : cases) {
        server_->put("archive.zip", c.package);
        // Each archive is signed, so the failure comes from unpacking and not from verification.
        const std::string signature = sign(signing_.path(), c.package);
        ASSERT_FALSE(signature.empty()) << c.name;
        EXPECT_EQ(failed_install(server_->url("/files/archive.zip"), signature), c.error) << c.name;
        EXPECT_TRUE(temp_entries().empty()) << c.name;
    }
    EXPECT_TRUE(launcher_->launched.empty());
}
