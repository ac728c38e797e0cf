#pragma once
// Writing a verified package to disk and handing it to its installer.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <span>
#include <string>

#include "shell/platform/launcher.h"
#include "shell/services/updater/proxy.h"
#include "shell/services/updater/temp_folder.h"
#include "shell/services/updater/update.h"
#include "shell/services/updater/zip_extract.h"

namespace updater {

struct InstallContext {
    std::filesystem::path temp_base;  // the system's temporary folder
    RandomBytes random;
    platform::Launcher* launcher = nullptr;
    EnvLookup env;  // SYSTEMROOT
    // The host's clean-up: runs after the arguments are built, before the start. It must leave
    // the program working, since a start that fails keeps it running.
    std::function<void()> cleanup;
    std::function<void(int)> exit_process;
    ZipLimits zip_limits;
};

// On success the process ends inside this call (through exit_process(0)); it returns only
// with an error, or when exit_process returns, as a test's does. A failure removes the
// temporary folder it made.
std::expected<void, std::string> install_package(const Update& update,
                                                 std::span<const std::uint8_t> package,
                                                 const InstallContext& ctx);

// $TMPDIR when it names an absolute folder, else /tmp.
std::filesystem::path temp_base_from_env(const EnvLookup& env);

}  // namespace updater
