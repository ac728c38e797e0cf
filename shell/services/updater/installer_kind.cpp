/*
 * Classifies a package by its leading bytes. It tests the zip signatures first, then the "MZ"
 * prefix, then the MSI prefix. Anything else, including input shorter than a prefix, is Unknown.
 */
#include "shell/services/updater/installer_kind.h"

#include <algorithm>
#include <array>

namespace updater {
namespace {

template <std::size_t N>
bool starts_with(std::span<const std::uint8_t> b, const std::array<std::uint8_t, N>& prefix) {
    // Input shorter than the prefix never matches, so short packages fall through to Unknown.
    return b.size() >= N && std::equal(prefix.begin(), prefix.end(), b.begin());
}

}  // namespace

PackageFormat detect_package_format(std::span<const std::uint8_t> b) {
    if (b.size() >= 4 && b[0] == 'P' && b[1] == 'K' &&
        ((b[2] == 3 && b[3] == 4) || (b[2] == 5 && b[3] == 6) || (b[2] == 7 && b[3] == 8)))
        return PackageFormat::Zip;
    // A spanned archive's marker before the first local header.
    if (starts_with(b, std::array<std::uint8_t, 8>{0x50, 0x4B, 0x30, 0x30, 0x50, 0x4B, 0x03, 0x04}))
        return PackageFormat::Zip;
    // Any package starting with "MZ" is taken as an Nsis installer.
    if (b.size() >= 2 && b[0] == 'M' && b[1] == 'Z') return PackageFormat::Nsis;
    if (starts_with(b, std::array<std::uint8_t, 8>{0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1}))
        return PackageFormat::Msi;
    return PackageFormat::Unknown;
}

}  // namespace updater
