/*
 * Reads test settings from environment variables, but only in a build that defines
 * VELQUIST_TEST_HOOKS; otherwise setting() answers null and every hook reports "not set". Each
 * public function turns one variable into a typed value. update_pubkey instead comes from a
 * compile-time macro. installer_launcher wraps the spawn launcher so an installer is started
 * through another program.
 */
#include "host/test_hooks.h"

#include <cstdlib>

namespace host::test_hooks {

namespace {
const char* setting([[maybe_unused]] const char* name) {
#ifdef VELQUIST_TEST_HOOKS
    const char* v = std::getenv(name);
    // An empty value counts as unset, the same as a missing variable.
    return v && *v ? v : nullptr;
#else
    return nullptr;
#endif
}

std::optional<std::string> text_setting(const char* name) {
    const char* v = setting(name);
    if (!v) return std::nullopt;
    return std::string(v);
}
}  // namespace

std::optional<int> thread_create_error() {
    const char* v = setting("VELQUIST_TEST_THREAD_ERROR");
    if (!v) return std::nullopt;
    // atoi reads text that is not a number as 0 and reports no error.
    return std::atoi(v);
}

std::optional<std::string> version_text() {
    return text_setting("VELQUIST_TEST_VERSION");
}

std::optional<std::string> extra_ca_file() {
    return text_setting("VELQUIST_TEST_CA_FILE");
}

std::optional<std::string> update_endpoint() {
    return text_setting("VELQUIST_TEST_UPDATE_ENDPOINT");
}

std::optional<std::string> update_pubkey() {
#ifdef VELQUIST_TEST_UPDATE_PUBKEY
    return std::string(VELQUIST_TEST_UPDATE_PUBKEY);
#else
    return std::nullopt;
#endif
}

std::optional<std::chrono::milliseconds> exchange_bound() {
    const char* v = setting("VELQUIST_TEST_EXCHANGE_BOUND_MS");
    if (!v) return std::nullopt;
    // "250" gives 250 ms; text that is not a number gives 0 ms.
    return std::chrono::milliseconds(std::atol(v));
}

std::shared_ptr<platform::Launcher> installer_launcher() {
    class Through final : public platform::Launcher {
      public:
        explicit Through(std::string program) : program_(std::move(program)) {}
        std::expected<void, std::string> launch(const platform::LaunchRequest& request) override {
            // A request for program "inst" with args ["-q"] becomes program_ with args ["inst",
            // "-q"] and an empty last field.
            platform::LaunchRequest through{program_, {request.program}, ""};
            through.args.insert(through.args.end(), request.args.begin(), request.args.end());
            return platform::SpawnLauncher().launch(through);
        }

      private:
        std::string program_;
    };
    auto program = text_setting("VELQUIST_TEST_INSTALLER_LAUNCHER");
    if (!program) return nullptr;
    return std::make_shared<Through>(*program);
}

bool runtime_missing() {
    return setting("VELQUIST_TEST_NO_RUNTIME") != nullptr;
}
bool answer_dialog_at_once() {
    return setting("VELQUIST_TEST_ANSWER_DIALOG") != nullptr;
}

}  // namespace host::test_hooks
