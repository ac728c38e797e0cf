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
    std::expected<std::vector<std::uint8_t>, std::string> result;
    std::vector<std::string> messages;
};

Run run(FakeResponse response) {
    FakeHttp http;
    http.responses[kUrl] = std::move(response);
    Update u;
    u.download_url = kUrl;
    Run r{std::vector<std::uint8_t>{}, {}};
    r.result = download_package(u, {}, http,
                                [&](const nlohmann::json& m) { r.messages.push_back(m.dump()); });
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
    EXPECT_EQ(r.messages, (std::vector<std::string>{
                              R"({"data":{"contentLength":9000},"event":"Started"})",
                              R"({"data":{"chunkLength":4000},"event":"Progress"})",
                              R"({"data":{"chunkLength":4000},"event":"Progress"})",
                              R"({"data":{"chunkLength":1000},"event":"Progress"})",
                              R"({"event":"Finished"})",
                          }));
}

TEST(Download, ContentLengthForms) {
    struct Case {
        std::map<std::string, std::string> headers;
        const char* started;
    } cases[] = {
        {{}, R"({"data":{"contentLength":null},"event":"Started"})"},
        {{{"content-length", "+3"}}, R"({"data":{"contentLength":3},"event":"Started"})"},
        {{{"content-length", "3 "}}, R"({"data":{"contentLength":null},"event":"Started"})"},
        {{{"content-length", "-3"}}, R"({"data":{"contentLength":null},"event":"Started"})"},
        {{{"content-length", "++3"}}, R"({"data":{"contentLength":null},"event":"Started"})"},
        {{{"content-length", "0x10"}}, R"({"data":{"contentLength":null},"event":"Started"})"},
    };
    for (const auto& c : cases) {
        auto r = run({200, c.headers, {"abc"}, {}});
        ASSERT_TRUE(r.result);
        ASSERT_FALSE(r.messages.empty());
        EXPECT_EQ(r.messages[0], c.started);
    }
}

TEST(Download, EmptyBodyOnlyFinishes) {
    auto r = run({200, {{"content-length", "0"}}, {}, {}});
    ASSERT_TRUE(r.result);
    EXPECT_TRUE(r.result->empty());
    EXPECT_EQ(r.messages, std::vector<std::string>{R"({"event":"Finished"})"});
}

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
    ASSERT_TRUE(download_package(u, opts, http, [](const nlohmann::json&) {}));
    EXPECT_EQ(http.requests[0].headers, (Headers{{"Accept", "application/octet-stream"}}));
    EXPECT_EQ(http.requests[0].timeout, std::chrono::seconds(5));
}
