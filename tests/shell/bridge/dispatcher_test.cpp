/*
 * Checks the Dispatcher, which takes an InvokeRequest and answers it through a Responder. Requests
 * with a wrong bridge key are dropped without an answer before anything else is looked at. A
 * "plugin:service|command" key must pass the AccessTable for the caller's window label and
 * classified origin, and is then handed to the service registered under that name. Other commands
 * go to the own command handler and need no grant. Every refusal is answered with ok false and a
 * JSON string body. Services are initialised, receive events and contribute page scripts in the
 * order they were added.
 */
#include "shell/bridge/dispatcher.h"

#include <gtest/gtest.h>

#include "declaration/declaration.h"
#include "shell/bridge/command_key.h"

namespace shell {
namespace {

// Captures whether the responder ran and what it answered. call returns a copy, so only answers
// given during dispatch are seen.
struct Settled {
    bool answered = false;
    Answer answer;
    std::string text() const { return std::string(answer.body.begin(), answer.body.end()); }
};

// Knows "known" (answers its command name) and "throws".
class FakeService final : public Service {
  public:
    // Every service appends to the same log vector, which must outlive it, so tests can check the
    // order of calls across services.
    FakeService(std::string name, std::vector<std::string>* log)
        : name_(std::move(name)), log_(log) {}
    std::string name() const override { return name_; }
    void init(Host&, const nlohmann::json& settings) override {
        log_->push_back("init " + name_ + " " + settings.dump());
    }
    // Returning false for an unknown command makes the dispatcher answer "Command <name> not
    // found"; the thrown error's text becomes the rejection. The log records how many grants the
    // call was admitted with.
    bool handle(const std::string& command, InvokeRequest&, Responder responder,
                const CallContext& ctx) override {
        log_->push_back("handle " + name_ + " " + command +
                        " grants=" + std::to_string(ctx.grants.size()));
        if (command == "throws") throw std::runtime_error("boom");
        if (command != "known" && command != "fetch") return false;
        responder.resolve(command);
        return true;
    }
    void on_event(const RunEvent& event) override {
        log_->push_back("event " + name_ + " " + std::to_string(static_cast<int>(event.kind)));
    }
    std::vector<std::string> page_scripts() const override { return {"script of " + name_}; }

  private:
    std::string name_;
    std::vector<std::string>* log_;
};

// Admits only windows labelled exactly "main": the label "Main" is refused in the cases below.
declaration::CommandGrant grant_for_main() {
    declaration::CommandGrant g;
    g.windows.push_back(*scope::Glob::compile("main", scope::GlobKind::Label));
    return g;
}

// Each of the four keys gets two grants. tray|set_title is granted, but no tray service is ever
// registered.
declaration::AccessTable table() {
    declaration::ResolvedGrants grants;
    for (const char* key : {"plugin:fake|known", "plugin:fake|unknown", "plugin:fake|throws",
                            "plugin:tray|set_title"})
        grants.allowed[key] = {grant_for_main(), grant_for_main()};
    return declaration::AccessTable({}, std::move(grants));
}

struct Dispatch : ::testing::Test {
    declaration::AccessTable access = table();
    Host host;
    std::vector<std::string> log;
    std::vector<std::string> classified;
    std::unique_ptr<Dispatcher> dispatcher;

    void SetUp() override {
        host.access = &access;
        dispatcher =
            std::make_unique<Dispatcher>(host, "right-key", [this](const std::string& url) {
                classified.push_back(url);
                return declaration::CallerOrigin{url.starts_with("app://localhost/"), url};
            });
        dispatcher->add_service(std::make_unique<FakeService>("fake", &log));
        dispatcher->add_service(std::make_unique<FakeService>("other", &log));
    }

    Settled call(std::string cmd, std::string window = "main",
                 std::string origin = "app://localhost/", std::string key = "right-key") {
        InvokeRequest req;
        req.cmd = std::move(cmd);
        req.key = std::move(key);
        req.origin_url = std::move(origin);
        req.window_label = std::move(window);
        // Held through a shared_ptr so that the responder's callback owns it, however long the
        // Responder lives.
        auto settled = std::make_shared<Settled>();
        dispatcher->dispatch(std::move(req), Responder([settled](Answer a) {
                                 settled->answered = true;
                                 settled->answer = std::move(a);
                             }));
        return *settled;
    }
};

TEST_F(Dispatch, GrantedCommandReachesItsServiceWithTheAdmittedGrants) {
    // Both of the command's grants admit window "main" with a local origin, so the service sees 2.
    auto s = call("plugin:fake|known");
    ASSERT_TRUE(s.answered);
    EXPECT_TRUE(s.answer.ok);
    EXPECT_EQ(s.text(), "\"known\"");
    EXPECT_EQ(log, (std::vector<std::string>{"handle fake known grants=2"}));
}

TEST_F(Dispatch, RefusalTexts) {
    dispatcher->set_command_handler([](InvokeRequest& req, Responder& r) {
        if (req.cmd != "mine") return false;
        r.resolve("own");
        return true;
    });
    struct Case {
        std::string cmd, window, origin, error;
    } cases[] = {
        {"plugin:process|restart", "main", "app://localhost/",
         "Command plugin:process|restart not allowed by ACL"},
        {"plugin:fake|known", "main", "https://example.com/",
         "Command plugin:fake|known not allowed by ACL"},
        {"plugin:fake|known", "Main", "app://localhost/",
         "Command plugin:fake|known not allowed by ACL"},
        {"plugin:fake", "main", "app://localhost/", "Command plugin:fake not allowed by ACL"},
        {"plugin:fake|known|x", "main", "app://localhost/",
         "Command plugin:fake|known|x not allowed by ACL"},
        {"plugin:tray|set_title", "main", "app://localhost/", "plugin tray not found"},
        {"plugin:fake|unknown", "main", "app://localhost/", "Command unknown not found"},
        {"plugin:fake|throws", "main", "app://localhost/", "boom"},
        {"greeting", "main", "app://localhost/", "Command greeting not found"},
        {"Mine", "other", "https://example.com/", "Command Mine not found"},
    };
    // The order of checks shows in the texts: an unlisted key, a foreign origin, a wrong window, a
    // missing command part or an extra "|x" fail the grant check first. Only a granted key reaches
    // the service lookup ("plugin tray not found"), and only then the service's own "not found" or
    // error text.
    for (const auto& c : cases) {
        auto s = call(c.cmd, c.window, c.origin);
        ASSERT_TRUE(s.answered) << c.cmd;
        EXPECT_FALSE(s.answer.ok) << c.cmd;
        EXPECT_EQ(s.answer.content_type, "application/json");
        EXPECT_EQ(s.text(), nlohmann::json(c.error).dump()) << c.cmd;
    }
    // An own command needs no grant, from any window and origin.
    auto own = call("mine", "other", "https://example.com/");
    EXPECT_TRUE(own.answer.ok);
    EXPECT_EQ(own.text(), "\"own\"");
}

TEST_F(Dispatch, WithoutAHandlerEveryOwnCommandIsNotFound) {
    auto s = call("greet");
    EXPECT_EQ(s.text(), "\"Command greet not found\"");
}

TEST_F(Dispatch, WrongKeyIsDroppedBeforeAnythingElse) {
    bool handler_ran = false;
    dispatcher->set_command_handler([&](InvokeRequest&, Responder& r) {
        handler_ran = true;
        r.resolve(1);
        return true;
    });
    bool unanswered = false;
    // The cases are an empty key, a wrong one, one with a trailing space, and one in a different
    // case. The command's newline must not reach the log as a line of its own: exactly one stderr
    // line is written. The Responder's second callback runs instead of an answer.
    for (std::string key : {"", "wrong-key", "right-key ", "RIGHT-KEY"}) {
        InvokeRequest req;
        req.cmd = "plugin:fake|known\nforged second line";
        req.key = key;
        req.origin_url = "app://localhost/";
        bool answered = false;
        testing::internal::CaptureStderr();
        dispatcher->dispatch(
            req, Responder([&](Answer) { answered = true; }, [&] { unanswered = true; }));
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_FALSE(answered) << key;
        EXPECT_TRUE(unanswered) << key;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        // An own command with a wrong key is dropped too, so the handler never runs.
        req.cmd = "mine";
        testing::internal::CaptureStderr();
        dispatcher->dispatch(req, Responder([&](Answer) { answered = true; }));
        testing::internal::GetCapturedStderr();
        EXPECT_FALSE(answered);
        unanswered = false;
    }
    // A dropped call reaches no service, calls no classifier and runs no handler.
    EXPECT_TRUE(log.empty());
    EXPECT_TRUE(classified.empty());
    EXPECT_FALSE(handler_ran);
}

TEST_F(Dispatch, ChannelFetchNeedsNoGrant) {
    // The channel fetch key skips the grant check: before the service exists the answer is "plugin
    // __channel__ not found" rather than an ACL refusal, and afterwards the fetch is handled with
    // zero grants.
    auto missing = call(std::string(kChannelFetchKey));
    EXPECT_EQ(missing.text(), "\"plugin __channel__ not found\"");
    dispatcher->add_service(std::make_unique<FakeService>(std::string(kChannelServiceName), &log));
    auto s = call(std::string(kChannelFetchKey));
    EXPECT_TRUE(s.answer.ok);
    EXPECT_EQ(log.back(), "handle __channel__ fetch grants=0");
}

TEST_F(Dispatch, InitEventsAndScriptsFollowRegistrationOrder) {
    declaration::Declaration decl;
    decl.config.services["other"] = {{"endpoint", "x"}};
    host.declaration = &decl;
    // Each service receives its own entry from the declaration's config, or null when it has none.
    // Init and events both follow registration order, with Exit logged as kind 1.
    dispatcher->init_services();
    dispatcher->emit({RunEvent::Kind::Exit, {}});
    EXPECT_EQ(log, (std::vector<std::string>{"init fake null", "init other {\"endpoint\":\"x\"}",
                                             "event fake 1", "event other 1"}));
    EXPECT_EQ(dispatcher->page_scripts(),
              (std::vector<std::string>{"script of fake", "script of other"}));
}

// The "plugin:" prefix is case-sensitive. The service runs up to the first '|', the command up to
// the next '|', and a missing command is empty.
TEST(CommandKey, Parts) {
    struct Case {
        std::string_view key;
        bool plugin;
        std::string_view service, command;
    } cases[] = {
        {"plugin:store|set", true, "store", "set"},
        {"plugin:store", true, "store", ""},
        {"plugin:a|b|c", true, "a", "b"},
        {"plugin:|x", true, "", "x"},
        {"greet", false, "", ""},
        {"Plugin:store|set", false, "", ""},
    };
    for (const auto& c : cases) {
        auto k = parse_command_key(c.key);
        EXPECT_EQ(k.plugin, c.plugin) << c.key;
        EXPECT_EQ(k.service, c.service) << c.key;
        EXPECT_EQ(k.command, c.command) << c.key;
    }
}

}  // namespace
}  // namespace shell
