#pragma once
// What an update package is, from its first bytes.
#include <cstdint>
#include <span>

namespace updater {

enum class PackageFormat { Zip, Nsis, Msi, Unknown };

PackageFormat detect_package_format(std::span<const std::uint8_t> bytes);

inline constexpr const char* kInvalidBinaryFormat = "invalid updater binary format";

}  // namespace updater
