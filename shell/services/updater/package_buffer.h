#pragma once
// The one block of memory a downloaded package is gathered in: its address space is set aside at
// once for the largest size the download may reach, so growing it never copies and only the
// bytes received take up memory. The bridge gathers large request bodies in the same kind of
// block.
#include "shell/bridge/reserved_bytes.h"

namespace updater {

using PackageBuffer = shell::ReservedBytes;

}  // namespace updater
