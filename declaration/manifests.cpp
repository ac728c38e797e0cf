#include "declaration/manifests.h"

namespace declaration {

ManifestMap build_manifests() { return {}; }

}  // namespace declaration
