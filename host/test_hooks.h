#pragma once
// Ways for the start-up tests to reach the failure paths of the real program. Only the test
// build of the executable (velquist-test) honours them; in the shipped executable every
// function answers "not set".
#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "shell/platform/launcher.h"

namespace host::test_hooks {

// VELQUIST_TEST_THREAD_ERROR=<errno>: the declaration thread cannot be created.
std::optional<int> thread_create_error();
// VELQUIST_TEST_VERSION=<text>: the declaration is built with this version text.
std::optional<std::string> version_text();
// VELQUIST_TEST_NO_RUNTIME=1: the web-view runtime check finds nothing.
bool runtime_missing();
// VELQUIST_TEST_ANSWER_DIALOG=1: the missing-runtime dialog closes as soon as it is shown.
bool answer_dialog_at_once();

// VELQUIST_TEST_CA_FILE=<pem>: the updater also trusts this certificate (a local test server).
std::optional<std::string> extra_ca_file();
// VELQUIST_TEST_UPDATE_ENDPOINT=<url>: the updater asks this one endpoint instead of its own.
std::optional<std::string> update_endpoint();
// The test build trusts the key of tests/fixtures/update-signing, whose secret key is in the
// repository; the shipped executable keeps the key it was configured with.
std::optional<std::string> update_pubkey();
// VELQUIST_TEST_EXCHANGE_BOUND_MS=<ms>: an update check or download ends when its head is not
// whole this long after the request, or when fewer than 1,024 bytes arrive in this long.
std::optional<std::chrono::milliseconds> exchange_bound();
// VELQUIST_TEST_INSTALLER_LAUNCHER=<program>: an update's installer is started through this
// program, which receives the installer and its arguments. Null: the updater's own launcher.
std::shared_ptr<platform::Launcher> installer_launcher();

}  // namespace host::test_hooks
