/*
 * Installs a downloaded package. It identifies the bytes and places them in a fresh temporary
 * folder, unzipping first when needed. It then builds the installer command, runs the host's
 * cleanup, starts the installer and calls exit_process. Once the folder exists, every early return
 * removes it through RemovedOnFailure.
 */
#include "shell/services/updater/install.h"

#include "shell/services/updater/installer_args.h"
#include "shell/services/updater/installer_kind.h"

namespace updater {

std::filesystem::path temp_base_from_env(const EnvLookup& env) {
    // A relative or empty TMPDIR falls back to /tmp.
    if (auto t = env("TMPDIR"); t && !t->empty() && std::filesystem::path(*t).is_absolute())
        return *t;
    return "/tmp";
}

std::expected<void, std::string> install_package(const Update& update,
                                                 std::span<const std::uint8_t> package,
                                                 const InstallContext& ctx) {
    auto format = detect_package_format(package);
    // Checked before any folder is made, so unrecognised bytes leave nothing on disk.
    if (format == PackageFormat::Unknown) return std::unexpected(kInvalidBinaryFormat);

    const std::string version = update.version.to_string();
    auto folder = make_update_folder(ctx.temp_base, update.app_name, version, ctx.random);
    if (!folder) return std::unexpected(folder.error());
    // Every launch asks again, so whatever a failed install unpacked would pile up.
    struct RemovedOnFailure {
        // Refers into `folder`, which is declared earlier and so outlives this guard.
        const std::filesystem::path& folder;
        bool keep = false;
        ~RemovedOnFailure() {
            std::error_code ignored;
            if (!keep) std::filesystem::remove_all(folder, ignored);
        }
    } removal{*folder};

    std::filesystem::path installer;
    InstallerKind kind;
    if (format == PackageFormat::Zip) {
        if (auto r = extract_zip(package, *folder, ctx.zip_limits); !r) return r;
        auto found = find_installer(*folder);
        if (!found) return std::unexpected(found.error());
        installer = *found;
        // Any installer found that is not .msi is treated as Nsis.
        kind = installer.extension() == ".msi" ? InstallerKind::Msi : InstallerKind::Nsis;
    } else {
        kind = format == PackageFormat::Msi ? InstallerKind::Msi : InstallerKind::Nsis;
        installer = *folder / installer_file_name(update.app_name, version,
                                                  kind == InstallerKind::Msi ? ".msi" : ".exe");
        if (auto r = write_new_file(installer, package); !r) return r;
    }

    auto launch =
        build_installer_launch(kind, installer, update.settings.install_mode, update.program_args,
                               update.settings.installer_args, ctx.env("SYSTEMROOT").value_or(""));
    if (ctx.cleanup) ctx.cleanup();
    if (auto r = ctx.launcher->launch({launch.program, launch.args, launch.parameters}); !r)
        return std::unexpected(r.error());
    // Set before exit_process, so when exit_process returns, as a test's does, the folder survives
    // for the installer.
    removal.keep = true;  // the installer runs from it
    ctx.exit_process(0);
    return {};
}

}  // namespace updater
