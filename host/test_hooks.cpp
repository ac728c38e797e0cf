#include "host/test_hooks.h"

#include <cstdlib>

namespace host::test_hooks {

namespace {
const char* setting([[maybe_unused]] const char* name) {
#ifdef VELQUIST_TEST_HOOKS
    const char* v = std::getenv(name);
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

bool runtime_missing() {
    return setting("VELQUIST_TEST_NO_RUNTIME") != nullptr;
}
bool answer_dialog_at_once() {
    return setting("VELQUIST_TEST_ANSWER_DIALOG") != nullptr;
}

}  // namespace host::test_hooks
