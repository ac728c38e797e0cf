/*
 * Tests download_package through a FakeHttp that serves one scripted response at kUrl, while run
 * collects every progress message as dumped JSON text. The messages follow a fixed order: Started
 * carrying the announced length, one Progress per chunk with its size, then Finished once the
 * whole body is accepted. The cases cover parsing of the length header, empty bodies, failing
 * statuses and transports, the request's headers and timeout, and the byte limit.
 */
#include "shell/services/updater/download.h"

#include <gtest/gtest.h>

#include "error_text.h"
#include "fake_http.h"

using namespace updater;
using updater_test::FakeHttp;
using updater_test::FakeResponse;

namespace {

const std::string kUrl = "https://dl.example/p.exe";

struct Run {
    std::expected<PackageBuffer, std::string> result;
    std::vector<std::string> messages;
};

// The result starts as an empty buffer and is replaced by the outcome of the download; the two
// unnamed arguments are left at their defaults.
Run run(FakeResponse response, DownloadLimits limits = {}) {
    FakeHttp http;
    http.responses[kUrl] = std::move(response);
    Update u;
    u.download_url = kUrl;
    Run r{PackageBuffer{}, {}};
    r.result = download_package(
        u, {}, http, [&](const nlohmann::ordered_json& m) { r.messages.push_back(m.dump()); }, {},
        limits);
    return r;
}

}  // namespace

TEST(Download, ProgressMessagesInOrder) {
    auto r = run({200,
                  {{"content-length", "9000"}},
                  {std::string(4000, 'a'), std::string(4000, 'b'), std::string(1000, 'c')},
                  {}});
    ASSERT_TRUE(r.result) << r.result.error();
    EXPECT_EQ(r.result->size(), 9000u);
    // The buffer size, 4000+4000+1000=9000, matches the announced length.
    EXPECT_EQ(r.messages, (std::vector<std::string>{
                              R"({"event":"Started","data":{"contentLength":9000}})",
                              R"({"event":"Progress","data":{"chunkLength":4000}})",
                              R"({"event":"Progress","data":{"chunkLength":4000}})",
                              R"({"event":"Progress","data":{"chunkLength":1000}})",
                              R"({"event":"Finished"})",
                          }));
}

// Only decimal digits, optionally after one plus sign, give a length. A trailing space, a minus,
// two plus signs or a hex prefix leave contentLength null, and the download still succeeds.
TEST(Download, ContentLengthForms) {
    struct Case {
        std::map<std::string, std::string> headers;
        const char* started;
    } cases[] = {
        {{}, R"({"event":"Started","data":{"contentLength":null}})"},
        {{{"content-length", "+3"}}, R"({"event":"Started","data":{"contentLength":3}})"},
        {{{"content-length", "3 "}}, R"({"event":"Started","data":{"contentLength":null}})"},
        {{{"content-length", "-3"}}, R"({"event":"Started","data":{"contentLength":null}})"},
        {{{"content-length", "++3"}}, R"({"event":"Started","data":{"contentLength":null}})"},
        {{{"content-length", "0x10"}}, R"({"event":"Started","data":{"contentLength":null}})"},
    };
    for (const auto& c : cases) {
        auto r = run({200, c.headers, {"abc"}, {}});
        ASSERT_TRUE(r.result);
        ASSERT_FALSE(r.messages.empty());
        EXPECT_EQ(r.messages[0], c.started);
    }
}

// With no chunks no Started goes out, so Started waits for the first chunk rather than for the
// headers.
TEST(Download, EmptyBodyOnlyFinishes) {
    auto r = run({200, {{"content-length", "0"}}, {}, {}});
    ASSERT_TRUE(r.result);
    EXPECT_EQ(r.result->size(), 0u);
    EXPECT_EQ(r.messages, std::vector<std::string>{R"({"event":"Finished"})"});
}

// A failing status becomes an error naming the code and its reason phrase, or a fixed placeholder
// for an unknown code, and sends no progress; a transport error passes its text through unchanged.
TEST(Download, Failures) {
    auto not_found = run({404, {}, {"missing"}, {}});
    EXPECT_EQ(updater_test::error_text(not_found.result),
              "Download request failed with status: 404 Not Found");
    EXPECT_TRUE(not_found.messages.empty());
    EXPECT_EQ(updater_test::error_text(run({599, {}, {}, {}}).result),
              "Download request failed with status: 599 <unknown status code>");
    auto broken =
        run({0, {}, {}, "request or response body error for url (https://dl.example/p.exe)"});
    EXPECT_EQ(updater_test::error_text(broken.result),
              "request or response body error for url (https://dl.example/p.exe)");
}

TEST(Download, AcceptsOctetStreamUnlessTheRequestNamesOne) {
    FakeHttp http;
    http.responses[kUrl] = {200, {}, {"x"}, {}};
    Update u;
    u.download_url = kUrl;
    RequestOptions opts;
    opts.timeout = std::chrono::seconds(5);
    // Without caller headers the request asks for application/octet-stream, and the timeout from
    // the options reaches the request.
    ASSERT_TRUE(download_package(u, opts, http, [](const nlohmann::ordered_json&) {}));
    EXPECT_EQ(http.requests[0].headers, (Headers{{"Accept", "application/octet-stream"}}));
    EXPECT_EQ(http.requests[0].timeout, std::chrono::seconds(5));
}

// A body is refused once its running total passes the announced length or max_bytes, here 10, so
// earlier chunks still got their Progress. For example, with 6 then 6 bytes the second chunk
// brings the total to 12 and fails. An announced length above the limit is refused before any
// message.
TEST(Download, BodyBoundedByTheAnnouncedLengthOrTheLimit) {
    const std::string body_error = "request or response body error for url (" + kUrl + ")";
    const DownloadLimits limits{10};
    struct Case {
        const char* name;
        FakeResponse response;
        bool ok;
        std::size_t first_messages;  // how many progress messages went out
    } cases[] = {
        {"within the limit", {200, {}, {"12345", "67890"}, {}}, true, 3},
        {"longer than the limit, none announced", {200, {}, {"123456", "789012"}, {}}, false, 2},
        {"longer than announced", {200, {{"content-length", "4"}}, {"123", "45"}, {}}, false, 2},
        {"announced more than the limit", {200, {{"content-length", "11"}}, {"1"}, {}}, false, 0},
        {"announced exactly", {200, {{"content-length", "10"}}, {"1234567890"}, {}}, true, 2},
    };
    for (const auto& c : cases) {
        auto r = run(c.response, limits);
        EXPECT_EQ(r.result.has_value(), c.ok) << c.name;
        if (!c.ok) {
            EXPECT_EQ(updater_test::error_text(r.result), body_error) << c.name;
        }
        // A refused body sends no "Finished".
        ASSERT_EQ(r.messages.size(), c.ok ? c.first_messages + 1 : c.first_messages) << c.name;
    }
}

// The default limit is 1 GiB, the request carries the same bounds as the update check, and it
// disallows HTTP redirects.
TEST(Download, ShippedLimits) {
    EXPECT_EQ(DownloadLimits{}.max_bytes, 1ull << 30);
    FakeHttp http;
    http.responses[kUrl] = {200, {}, {"x"}, {}};
    Update u;
    u.download_url = kUrl;
    ASSERT_TRUE(download_package(u, {}, http, [](const nlohmann::ordered_json&) {}));
    ASSERT_TRUE(http.requests[0].bounds);
    EXPECT_EQ(http.requests[0].bounds->window, std::chrono::seconds(30));
    EXPECT_EQ(http.requests[0].bounds->min_bytes, 1024u);
    EXPECT_EQ(http.requests[0].bounds->head, std::chrono::seconds(30));
    EXPECT_FALSE(http.requests[0].allow_http_redirects);
}
