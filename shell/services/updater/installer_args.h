#pragma once
// The program and arguments an installer is started with.
#include <filesystem>
#include <string>
#include <vector>

#include "shell/services/updater/settings.h"

namespace updater {

enum class InstallerKind { Nsis, Msi };

struct InstallerLaunch {
    std::string program;
    std::vector<std::string> args;  // one element per argument
    std::string parameters;         // the same, as one command-line text for the Windows shell
};

// How one program argument is written inside LAUNCHAPPARGS="...".
std::string escape_launch_arg(const std::string& arg);

// `program_args` are the running program's own arguments (after its path); `system_root` the
// value of SYSTEMROOT, empty when it is not set.
InstallerLaunch build_installer_launch(InstallerKind kind, const std::filesystem::path& installer,
                                       InstallMode mode,
                                       const std::vector<std::string>& program_args,
                                       const std::vector<std::string>& installer_args,
                                       const std::string& system_root);

}  // namespace updater
