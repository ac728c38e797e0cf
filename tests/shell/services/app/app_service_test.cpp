/*
 * Tests AppService by passing command names to handle with an empty request and capturing the one
 * Answer its Responder receives. Metadata commands are checked against a Declaration that init
 * reaches through the Host. The same command without init must still be claimed but must fail.
 */
#include "shell/services/app/app_service.h"

#include <gtest/gtest.h>

#include "declaration/declaration.h"
#include "shell/bridge/host.h"

namespace services {
namespace {

// Keeps whether handle claimed the command apart from what the responder was told; ok and value
// keep their defaults if no answer arrives.
struct Outcome {
    bool handled = false, ok = false;
    nlohmann::json value;
};

Outcome call(AppService& app, const std::string& command) {
    shell::InvokeRequest req;
    Outcome out;
    out.handled = app.handle(command, req, shell::Responder([&](shell::Answer a) {
                                 out.ok = a.ok;
                                 // The answer body is parsed as JSON, so a body that is not JSON
                                 // throws here and fails the test.
                                 out.value = nlohmann::json::parse(a.body);
                             }),
                             {});
    return out;
}

TEST(AppService, AnswersFromTheDeclaration) {
    declaration::Declaration decl;
    decl.package.name = "velquist";
    // The version keeps both its pre-release and build parts, and the version command must answer
    // with the same text.
    decl.package.version = *declaration::SemVer::parse("0.1.9-beta.2+b7");
    decl.config.identifier = "org.brondaxe.velquist";
    shell::Host host;
    host.declaration = &decl;
    AppService app;
    app.init(host, nullptr);
    struct Case {
        std::string command;
        nlohmann::json value;
    } cases[] = {
        {"name", "velquist"},
        {"version", "0.1.9-beta.2+b7"},
        {"identifier", "org.brondaxe.velquist"},
        {"bundle_type", "msi"},
        {"host_version", std::string(kShellVersion)},
        {"register_listener", nullptr},
        {"remove_listener", nullptr},
    };
    for (const auto& c : cases) {
        auto out = call(app, c.command);
        EXPECT_TRUE(out.handled && out.ok) << c.command;
        EXPECT_EQ(out.value, c.value) << c.command;
    }
    // Command names match exactly and by case, and names outside the known set are declined.
    EXPECT_FALSE(call(app, "Name").handled);
    EXPECT_FALSE(call(app, "set_name").handled);
}

// No init call means no declaration is attached, yet handle still claims the command and answers
// with an error message.
TEST(AppService, FailsWithoutADeclaration) {
    AppService app;
    auto out = call(app, "version");
    EXPECT_TRUE(out.handled);
    EXPECT_FALSE(out.ok);
    EXPECT_EQ(out.value, "the application declaration is not available");
}

}  // namespace
}  // namespace services
