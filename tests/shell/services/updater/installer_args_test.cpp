/*
 * Tests how installer launches are built. escape_launch_arg quotes one program argument for the
 * LAUNCHAPPARGS value. build_installer_launch turns an installer kind, a path, a mode, the program
 * and installer arguments and a system root into a program, an argument list and a joined
 * parameter string.
 */
#include "shell/services/updater/installer_args.h"

#include <gtest/gtest.h>

using namespace updater;

// A blank or a quote forces quoting with a pair of doubled quotes, around the whole argument or,
// after a leading --name=, around the value only. Each inner quote becomes four, and an empty
// argument becomes four quotes. Without a blank or quote, a tab included, the argument passes
// unchanged.
TEST(InstallerArgs, Escaping) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"", R"("""")"},
        {"plain", "plain"},
        {"--flag=value", "--flag=value"},
        {"a b", R"(""a b"")"},
        {"--mode=a b", R"(--mode=""a b"")"},
        {"--mode=a=b c", R"(--mode=""a=b c"")"},
        {"-x y", R"(""-x y"")"},
        {R"(say "hi")", R"(""say """"hi"""""")"},
        {R"(--q="x")", R"(--q=""""""x"""""")"},
        {"tab\tonly", "tab\tonly"},
    };
    for (const auto& c : cases) EXPECT_EQ(escape_launch_arg(c.in), c.out) << c.in;
}

// For the Nsis kind the installer itself is the program, and the mode only picks the leading
// flags: /P /R for passive, /S /R for quiet and none for basic UI.
TEST(InstallerArgs, NsisForEachMode) {
    const std::filesystem::path exe =
        "/tmp/velquist-0.2.0-updater-abcdef/velquist-0.2.0-installer.exe";
    struct Case {
        InstallMode mode;
        const char* parameters;
    } cases[] = {
        {InstallMode::Passive, "/P /R /UPDATE /ARGS"},
        {InstallMode::Quiet, "/S /R /UPDATE /ARGS"},
        {InstallMode::BasicUi, "/UPDATE /ARGS"},
    };
    for (const auto& c : cases) {
        auto l = build_installer_launch(InstallerKind::Nsis, exe, c.mode, {}, {}, "C:\\Windows");
        EXPECT_EQ(l.program, exe.string());
        EXPECT_EQ(l.parameters, c.parameters);
    }
    // Program arguments follow /ARGS unescaped, each as its own element, followed by the installer
    // arguments.
    auto with_args = build_installer_launch(InstallerKind::Nsis, exe, InstallMode::Passive,
                                            {"--a", "b c"}, {"/D=x"}, "");
    EXPECT_EQ(with_args.args,
              (std::vector<std::string>{"/P", "/R", "/UPDATE", "/ARGS", "--a", "b c", "/D=x"}));
}

TEST(InstallerArgs, WindowsInstallerForEachMode) {
    const std::filesystem::path msi = "/tmp/d/velquist-0.2.0-installer.msi";
    struct Case {
        InstallMode mode;
        const char* parameters;
    } cases[] = {
        {InstallMode::Passive,
         R"(/i /tmp/d/velquist-0.2.0-installer.msi /passive /promptrestart AUTOLAUNCHAPP=True LAUNCHAPPARGS="")"},
        {InstallMode::Quiet,
         R"(/i /tmp/d/velquist-0.2.0-installer.msi /quiet /promptrestart AUTOLAUNCHAPP=True LAUNCHAPPARGS="")"},
        {InstallMode::BasicUi,
         R"(/i /tmp/d/velquist-0.2.0-installer.msi /qb+ /promptrestart AUTOLAUNCHAPP=True LAUNCHAPPARGS="")"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(build_installer_launch(InstallerKind::Msi, msi, c.mode, {}, {}, "").parameters,
                  c.parameters);

    // For the Msi kind, installer arguments sit after /promptrestart and before AUTOLAUNCHAPP. All
    // program arguments are escaped and joined with blanks into one LAUNCHAPPARGS element; the
    // empty third one becomes four quotes before the closing quote.
    auto l = build_installer_launch(InstallerKind::Msi, msi, InstallMode::Passive,
                                    {"--mode=a b", "x", ""}, {"/l*v", "log.txt"}, "C:\\Windows");
    EXPECT_EQ(l.program, "C:\\Windows\\System32\\msiexec.exe");
    EXPECT_EQ(l.args, (std::vector<std::string>{"/i", msi.string(), "/passive", "/promptrestart",
                                                "/l*v", "log.txt", "AUTOLAUNCHAPP=True",
                                                R"(LAUNCHAPPARGS="--mode=""a b"" x """"")"}));
    // An empty system root leaves msiexec.exe without a folder.
    EXPECT_EQ(
        build_installer_launch(InstallerKind::Msi, msi, InstallMode::Passive, {}, {}, "").program,
        "msiexec.exe");
}

// Only the joined parameter string wraps the path in quotes; the args list keeps it as one
// unquoted element, so a blank cannot split it.
TEST(InstallerArgs, PackagePathWithABlankStaysOneArgument) {
    const std::filesystem::path msi =
        "/home/Jean Dupont/tmp/velquist-0.2.0-updater-Ab3dEf/velquist-0.2.0-installer.msi";
    auto l = build_installer_launch(InstallerKind::Msi, msi, InstallMode::Passive, {}, {}, "");
    ASSERT_GE(l.args.size(), 2u);
    EXPECT_EQ(l.args[1], msi.string());
    EXPECT_EQ(l.parameters, "/i \"" + msi.string() +
                                "\" /passive /promptrestart AUTOLAUNCHAPP=True LAUNCHAPPARGS=\"\"");
}
