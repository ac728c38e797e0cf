/*
 * Builds the command that starts an installer. Nsis installers run directly, with mode flags for
 * Passive and Quiet, then /UPDATE /ARGS and the arguments unescaped. An MSI runs through msiexec,
 * with the program's arguments escaped into LAUNCHAPPARGS. Each result holds both an argument list
 * and the same arguments joined into one parameter string.
 */
#include "shell/services/updater/installer_args.h"

namespace updater {
namespace {

void replace_quotes(std::string& s) {
    std::string out;
    for (char c : s) {
        // Each double quote becomes four quotes.
        if (c == '"')
            out += "\"\"\"\"";
        else
            out += c;
    }
    s = std::move(out);
}

std::string join(const std::vector<std::string>& parts) {
    std::string out;
    for (const auto& p : parts) {
        if (!out.empty()) out += ' ';
        out += p;
    }
    return out;
}

}  // namespace

std::string escape_launch_arg(const std::string& arg) {
    if (arg.empty()) return "\"\"\"\"";
    // Arguments without a blank or quote go in unchanged. Others get their quotes quadrupled and
    // are wrapped in doubled quotes, so my file becomes ""my file"". For an option starting with
    // "-", only the part after its first "=" is wrapped: --name=a b becomes --name=""a b"".
    if (arg.find_first_of(" \"") == std::string::npos) return arg;
    std::string s = arg;
    replace_quotes(s);
    if (s.starts_with('-')) {
        if (auto eq = s.find('='); eq != std::string::npos)
            return s.substr(0, eq) + "=\"\"" + s.substr(eq + 1) + "\"\"";
    }
    return "\"\"" + s + "\"\"";
}

InstallerLaunch build_installer_launch(InstallerKind kind, const std::filesystem::path& installer,
                                       InstallMode mode,
                                       const std::vector<std::string>& program_args,
                                       const std::vector<std::string>& installer_args,
                                       const std::string& system_root) {
    InstallerLaunch launch;
    if (kind == InstallerKind::Nsis) {
        launch.program = installer.string();
        // Any other mode adds no mode flags.
        if (mode == InstallMode::Passive) launch.args = {"/P", "/R"};
        if (mode == InstallMode::Quiet) launch.args = {"/S", "/R"};
        launch.args.insert(launch.args.end(), {"/UPDATE", "/ARGS"});
        launch.args.insert(launch.args.end(), program_args.begin(), program_args.end());
        launch.args.insert(launch.args.end(), installer_args.begin(), installer_args.end());
        launch.parameters = join(launch.args);
        return launch;
    }

    launch.program = system_root.empty() ? "msiexec.exe" : system_root + "\\System32\\msiexec.exe";
    const char* mode_arg = mode == InstallMode::Passive ? "/passive"
                           : mode == InstallMode::Quiet ? "/quiet"
                                                        : "/qb+";
    std::string launch_args;
    for (const auto& a : program_args) {
        if (!launch_args.empty()) launch_args += ' ';
        launch_args += escape_launch_arg(a);
    }
    launch.args = {"/i", installer.string(), mode_arg, "/promptrestart"};
    launch.args.insert(launch.args.end(), installer_args.begin(), installer_args.end());
    launch.args.push_back("AUTOLAUNCHAPP=True");
    launch.args.push_back("LAUNCHAPPARGS=\"" + launch_args + "\"");

    // The shell splits the parameters at blanks, so a package path with one is quoted.
    std::vector<std::string> params = launch.args;
    // params[1] is the installer path from the list above. Only the parameter text is quoted; args
    // keeps the bare path.
    if (params[1].find(' ') != std::string::npos) params[1] = "\"" + params[1] + "\"";
    launch.parameters = join(params);
    return launch;
}

}  // namespace updater
