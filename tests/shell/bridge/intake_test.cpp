/*
 * Checks BridgeIntake, which receives a request's head, a body that can be read on demand, and a
 * reply callback. It checks the bridge key first, then the method, the content type and the
 * x-bridge-body header, then the size limits, and only after that reads the body and passes the
 * call to the Dispatcher. A body announced in parts is gathered across several requests, each of
 * which is answered with the status "part" until the last. A timer set through the injected
 * scheduler frees uploads whose parts stop coming. The fixture injects the clock and the
 * scheduler, so tests move time forward and fire timers by hand.
 */
#include "shell/bridge/intake.h"

#include <gtest/gtest.h>

#include <fstream>

namespace shell {
namespace {

using namespace std::chrono_literals;
using Clock = BridgeIntake::Clock;

// The last path segment, "echo", is the command name that appears in the dropped-call message.
constexpr const char* kUrl = "bridge://localhost/echo";

// The body the platform would hand over, with a note of every read and of the room it was given.
class FakeBody final : public RequestBody {
  public:
    // Counts every read and records the room the intake offered, so tests can show that a body was
    // never read and how much space it was given. More bytes than that room makes the read fail.
    FakeBody(Bytes bytes, int& reads, std::size_t& room)
        : bytes_(std::move(bytes)), reads_(reads), room_(room) {}
    void read(ReservedBytes into, BodyReadDone done) override {
        ++reads_;
        room_ = into.capacity();
        if (!into.append(bytes_)) return done(std::unexpected(BodyReadError{{}, true}));
        done(std::move(into));
    }
    void read_small(std::size_t most, SmallBodyReadDone done) override {
        ++reads_;
        room_ = most;
        if (bytes_.size() > most) return done(std::unexpected(BodyReadError{{}, true}));
        done(bytes_);
    }

  private:
    Bytes bytes_;
    int& reads_;
    std::size_t& room_;
};

RequestHeaders call_headers(std::string type = "application/octet-stream",
                            std::string key = "right-key") {
    return {{"X-Bridge-Callback", "1"},
            {"X-Bridge-Error", "2"},
            {"X-Bridge-Key", key},
            {"Content-Type", type}};
}

// Names are compared case-sensitively, so adding "x-bridge-key" beside "X-Bridge-Key" gives a
// request with two key headers.
RequestHeaders with(RequestHeaders headers, std::string name, std::string value) {
    std::erase_if(headers, [&](auto& h) { return h.first == name; });
    headers.emplace_back(std::move(name), std::move(value));
    return headers;
}

RequestHeaders without(RequestHeaders headers, std::string_view name) {
    std::erase_if(headers, [&](auto& h) { return h.first == name; });
    return headers;
}

Bytes bytes(std::string_view s) {
    return Bytes(s.begin(), s.end());
}

std::string part_header(std::uint32_t upload, std::uint64_t offset, std::uint64_t total) {
    return std::to_string(upload) + " " + std::to_string(offset) + " " + std::to_string(total);
}

struct Sent {
    std::optional<HttpReply> reply;
    int reads = 0;
    std::size_t room = 0;

    std::string text() const {
        return reply ? std::string(reply->body.begin(), reply->body.end()) : "(no reply)";
    }
    // The intake marks replies with "part", "ok" or "error"; an empty result means the reply has
    // no such header.
    std::string status() const {
        if (reply)
            for (const auto& [name, value] : reply->headers)
                if (name == "X-Bridge-Status") return value;
        return "";
    }
    // The text the call's promise rejects with.
    std::string error() const {
        // An "error" reply carries the rejection as a JSON string, which is decoded here; any
        // other reply is returned as raw text.
        return status() == "error" ? nlohmann::json::parse(text()).get<std::string>() : text();
    }
};

struct Intake : ::testing::Test {
    Host host;
    Dispatcher dispatcher{host, "right-key", nullptr};
    std::vector<InvokeRequest> calls;  // what the own command handler was given
    Clock::time_point now = Clock::time_point{} + 24h;
    std::vector<std::pair<std::chrono::milliseconds, std::function<void()>>> timers;
    std::shared_ptr<BridgeIntake> intake;

    void SetUp() override {
        // Answers with the byte count of a raw body, or 0 when the call has no bytes, so "0" shows
        // that a JSON call got through and other numbers show a raw body's size.
        dispatcher.set_command_handler([this](InvokeRequest& request, Responder& responder) {
            calls.push_back(request);
            responder.resolve(request.bytes() ? request.bytes()->size() : 0);
            return true;
        });
        // Timers are stored with their delays instead of being run, so a test decides when each
        // one fires and reads the clock from now.
        intake = std::make_shared<BridgeIntake>(
            dispatcher,
            [this](std::chrono::milliseconds delay, std::function<void()> fire) {
                timers.emplace_back(delay, std::move(fire));
            },
            "app://localhost", [this] { return now; });
    }

    // Only a reply given while take runs is captured, and only the first one is kept.
    Sent send(RequestHeaders headers, Bytes body = {}, std::string method = "POST",
              std::string url = kUrl) {
        Sent sent;
        intake->take(RequestHead{std::move(method), std::move(url), "app://localhost/", headers},
                     std::make_unique<FakeBody>(std::move(body), sent.reads, sent.room),
                     [&sent](HttpReply r) {
                         if (!sent.reply) sent.reply = std::move(r);
                     });
        return sent;
    }
};

TEST_F(Intake, WithoutTheKeyNothingElseIsLookedAt) {
    // A 5000-deep nesting would be costly to parse, but it is dropped unparsed with the rest.
    const std::string deep = std::string(5000, '[') + std::string(5000, ']');
    struct Content {
        const char* what;
        RequestHeaders headers;
        std::string body;
        std::string method = "POST";
    } const contents[] = {
        {"a well-formed call", call_headers("application/json"), "{}"},
        {"a body that is not JSON", call_headers("application/json"), "{"},
        {"a deep body", call_headers("application/json"), deep},
        {"a bad callback id", with(call_headers(), "X-Bridge-Callback", "-1"), "x"},
        {"a Blob's content type", without(call_headers(), "Content-Type"), ""},
        {"form data", call_headers("multipart/form-data; boundary=b"), "--b--"},
        {"an announcement of 2^40",
         with(call_headers(), "X-Bridge-Body", part_header(1, 0, 1ull << 40)), "x"},
        {"an announcement of 1 GiB",
         with(call_headers(), "X-Bridge-Body", part_header(1, 0, 1 << 30)), "x"},
        {"a broken part header", with(call_headers(), "X-Bridge-Body", "1 -0 5"), "x"},
        {"another method", call_headers(), "", "GET"},
    };
    auto keys = [](RequestHeaders h) {
        return std::vector<RequestHeaders>{
            without(h, "X-Bridge-Key"), with(h, "X-Bridge-Key", "wrong-key"),
            with(h, "X-Bridge-Key", ""), with(h, "X-Bridge-Key", "right-key "),
            // Two key headers: the request presents no one key.
            with(with(h, "X-Bridge-Key", "wrong-key"), "x-bridge-key", "right-key")};
    };
    // Every body, method and header problem combined with every bad key gives the same result: one
    // stderr line, a 403 with an empty body, and no read.
    for (const auto& c : contents) {
        for (const auto& headers : keys(c.headers)) {
            testing::internal::CaptureStderr();
            auto sent = send(headers, bytes(c.body), c.method);
            EXPECT_EQ(testing::internal::GetCapturedStderr(),
                      "bridge: dropped call of \"echo\" with a wrong bridge key\n")
                << c.what;
            ASSERT_TRUE(sent.reply) << c.what;
            EXPECT_EQ(sent.reply->status, 403) << c.what;
            EXPECT_TRUE(sent.reply->body.empty()) << c.what << ": " << sent.text();
            EXPECT_EQ(sent.reads, 0) << c.what << ": the body was read";
        }
    }
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(intake->waiting_uploads(), 0u);
    EXPECT_TRUE(timers.empty());
    // The same with the key gets as far as the call.
    EXPECT_EQ(send(call_headers("application/json"), bytes("{}")).text(), "0");
}

TEST_F(Intake, AfterTheKeyMethodContentTypeAndPartHeaderAreCheckedBeforeTheBody) {
    const std::string type_refused =
        "request body must be application/json or application/octet-stream";
    struct Case {
        const char* what;
        RequestHeaders headers;
        std::string method;
        int status;
        std::string error;  // the call's rejection, or the answer when it went through
        int reads;
    } const cases[] = {
        {"GET", call_headers(), "GET", 405, "", 0},
        {"no content type (an empty or untyped Blob)", without(call_headers(), "Content-Type"),
         "POST", 200, type_refused, 0},
        {"text", call_headers("text/plain;charset=UTF-8"), "POST", 200, type_refused, 0},
        {"form data holding a Blob", call_headers("multipart/form-data; boundary=----b"), "POST",
         200, type_refused, 0},
        {"search parameters", call_headers("application/x-www-form-urlencoded;charset=UTF-8"),
         "POST", 200, type_refused, 0},
        {"a Blob part",
         with(without(call_headers(), "Content-Type"), "X-Bridge-Body", part_header(1, 0, 10)),
         "POST", 200, type_refused, 0},
        {"a broken part header", with(call_headers(), "X-Bridge-Body", "1 0 0"), "POST", 200,
         "header x-bridge-body is not a body part: 1 0 0", 0},
        {"JSON, any case, with parameters", call_headers("Application/JSON; charset=UTF-8"), "POST",
         200, "0", 1},
        {"bytes", call_headers(), "POST", 200, "2", 1},
    };
    for (const auto& c : cases) {
        // Cases meant to be read send "{}", which the JSON case takes as a call with no bytes
        // ("0") and the raw case as 2 bytes.
        auto sent = send(c.headers, bytes(c.reads ? "{}" : "x"), c.method);
        ASSERT_TRUE(sent.reply) << c.what;
        EXPECT_EQ(sent.reply->status, c.status) << c.what;
        if (c.status == 200) {
            EXPECT_EQ(c.reads ? sent.text() : sent.error(), c.error) << c.what;
        }
        EXPECT_EQ(sent.reads, c.reads) << c.what;
    }
    // Only the last two cases were read and became calls.
    EXPECT_EQ(calls.size(), 2u);
}

TEST_F(Intake, BodiesAreHeldToTheirLimitsBeforeAnythingIsParsed) {
    const std::string raw_limit =
        "request body is larger than 1073741824 bytes, the most the "
        "bridge takes";
    const std::string json_limit =
        "JSON request body is larger than 16777216 bytes, the most "
        "the bridge parses";
    // Announcements: refused above the limit before any memory is set aside or a byte is read.
    struct Case {
        std::string type;
        std::uint64_t total;
        std::string error;  // empty: taken
    } const cases[] = {
        {"application/octet-stream", 1ull << 30, ""},
        {"application/octet-stream", (1ull << 30) + 1, raw_limit},
        {"application/octet-stream", 1ull << 31, raw_limit},
        {"application/octet-stream", 1ull << 40, raw_limit},
        {"application/json", 16u << 20, ""},
        {"application/json", (16u << 20) + 1, json_limit},
    };
    std::uint32_t upload = 0;
    for (const auto& c : cases) {
        auto sent =
            send(with(call_headers(c.type), "X-Bridge-Body", part_header(++upload, 0, c.total)),
                 bytes("x"));
        EXPECT_EQ(sent.status(), c.error.empty() ? "part" : "error") << c.total;
        if (!c.error.empty()) {
            EXPECT_EQ(sent.error(), c.error) << c.total;
        }
        EXPECT_EQ(sent.reads, c.error.empty() ? 1 : 0) << c.total;
    }
    // The two accepted announcements, one raw and one JSON, are still waiting for their remaining
    // bytes.
    EXPECT_EQ(intake->waiting_uploads(), 2u);

    // A body sent whole gets room for the most its kind may hold; more is refused unparsed.
    auto json = send(call_headers("application/json"), Bytes((16u << 20) + 1, '['));
    EXPECT_EQ(json.room, 16u << 20);
    EXPECT_EQ(json.error(), json_limit);
    auto raw = send(call_headers(), bytes("abc"));
    EXPECT_EQ(raw.room, std::size_t{1} << 30);
    EXPECT_EQ(raw.text(), "3");
    ASSERT_EQ(calls.size(), 1u) << "only the raw body became a call";
    // What passes the limit is parsed as before.
    EXPECT_EQ(send(call_headers("application/json"), bytes("{")).error(),
              "request body is not valid JSON");
}

TEST_F(Intake, EveryPartNeedsTheKeyAndAnUploadLandsWhole) {
    const Bytes whole = bytes("first-second-third");
    auto part = [&](std::size_t from, std::size_t to, std::string key = "right-key") {
        return send(with(call_headers("application/octet-stream", key), "X-Bridge-Body",
                         part_header(7, from, whole.size())),
                    Bytes(whole.begin() + static_cast<std::ptrdiff_t>(from),
                          whole.begin() + static_cast<std::ptrdiff_t>(to)));
    };
    // Upload 7 carries 18 bytes in three parts: 0–6, 6–13 and 13–18.
    EXPECT_EQ(part(0, 6).status(), "part");
    // A later part without the key, or with a wrong one, is dropped unread; had it been taken,
    // the real part would no longer follow.
    testing::internal::CaptureStderr();
    for (std::string key : {"", "wrong-key"}) {
        auto forged = send(with(call_headers("application/octet-stream", key), "X-Bridge-Body",
                                part_header(7, 6, whole.size())),
                           bytes("FORGED"));
        EXPECT_EQ(forged.reply->status, 403);
        EXPECT_EQ(forged.reads, 0);
    }
    testing::internal::GetCapturedStderr();
    // The forged parts were never taken, so the genuine part at offset 6 still follows.
    EXPECT_EQ(part(6, 13).status(), "part");
    auto last = part(13, whole.size());
    // The last part brings the upload to its total; the call then gets all the bytes in order, and
    // the upload stops waiting.
    EXPECT_EQ(last.status(), "ok");
    ASSERT_EQ(calls.size(), 1u);
    const auto got = *calls[0].bytes();
    EXPECT_EQ(Bytes(got.begin(), got.end()), whole);
    EXPECT_EQ(intake->waiting_uploads(), 0u);
}

TEST_F(Intake, AnAbandonedUploadIsFreedByATimer) {
    auto first = [&](std::uint32_t upload) {
        return send(with(call_headers(), "X-Bridge-Body", part_header(upload, 0, 10)),
                    bytes("abc"));
    };
    // The first kept part schedules the one watch timer, after kPartPatience.
    ASSERT_EQ(first(1).status(), "part");
    ASSERT_EQ(timers.size(), 1u);
    EXPECT_EQ(timers[0].first, kPartPatience);
    // A part 10 s later keeps the upload alive: the timer finds it waiting and looks again when
    // its own wait is over.
    now += 10s;
    auto second = send(with(call_headers(), "X-Bridge-Body", part_header(1, 3, 10)), bytes("def"));
    ASSERT_EQ(second.status(), "part");
    ASSERT_EQ(timers.size(), 1u) << "one timer at a time";
    // The timer fires at 30 s. The upload's deadline is its last part (10 s) plus kPartPatience,
    // and the new 10 s delay below implies kPartPatience is 30 s.
    now += 20s;
    timers[0].second();
    EXPECT_EQ(intake->waiting_uploads(), 1u);
    ASSERT_EQ(timers.size(), 2u);
    EXPECT_EQ(timers[1].first, 10s);
    now += 10s;
    // At 40 s the deadline has passed, so the upload is freed and no timer is scheduled again.
    timers[1].second();
    EXPECT_EQ(intake->waiting_uploads(), 0u) << "freed with no further request";
    EXPECT_EQ(timers.size(), 2u) << "nothing left to watch";
    // The upload was freed, so its next part has nothing to follow.
    EXPECT_EQ(
        send(with(call_headers(), "X-Bridge-Body", part_header(1, 6, 10)), bytes("ghij")).error(),
        "request body part at 6 does not follow the parts before it");

    // A few uploads wait at once; one more is refused until one of them goes.
    for (std::uint32_t upload = 10; upload < 10 + kMostWaitingUploads; ++upload)
        ASSERT_EQ(first(upload).status(), "part");
    EXPECT_EQ(first(99).error(),
              "too many request bodies are arriving in parts at once (4 at most)");
    // Once kPartPatience has passed, firing the latest timer frees all four uploads, so upload 99
    // then fits.
    now += kPartPatience;
    timers.back().second();
    EXPECT_EQ(intake->waiting_uploads(), 0u);
    EXPECT_EQ(first(99).status(), "part");
}

// Resident memory of this process, in bytes.
std::uint64_t resident() {
    // VmRSS is given in kB, hence the factor of 1024. Without that line the function returns 0.
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);)
        if (line.starts_with("VmRSS:")) return std::stoull(line.substr(6)) * 1024;
    return 0;
}

TEST_F(Intake, AnAnnouncementTakesMemoryOnlyForTheBytesThatArrived) {
    const std::uint64_t before = resident();
    for (std::uint32_t upload = 1; upload <= 3; ++upload)
        ASSERT_EQ(
            send(with(call_headers(), "X-Bridge-Body", part_header(upload, 0, 1 << 30)), bytes("x"))
                .status(),
            "part");
    // The std::min keeps the subtraction from wrapping if resident memory shrank in between.
    const std::uint64_t grown = resident() - std::min(before, resident());
    std::cout << "three announcements of 1 GiB with one byte each: resident memory grew by "
              << grown / 1024 << " KiB\n";
    // Three 1 GiB announcements must add less than 4 MiB, which holds only if reserving the
    // announced room does not make those pages resident.
    EXPECT_LT(grown, 4u << 20);
    EXPECT_EQ(intake->waiting_uploads(), 3u);
}

}  // namespace
}  // namespace shell
