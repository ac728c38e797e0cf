#pragma once
// The kind of installer package this executable came from. The Windows build is only ever
// shipped as an MSI, so the kind is fixed when the program is compiled instead of being read
// from a marker written into the executable afterwards.
namespace updater {

inline constexpr const char* kPackageKind = "msi";
inline constexpr const char* kUnknownPackageKind = "unknown";
inline constexpr const char* kTargetOs = "windows";
inline constexpr const char* kTargetArch = "x86_64";

}  // namespace updater
