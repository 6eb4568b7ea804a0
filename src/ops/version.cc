/*
 * Returns the version string fixed at build time.
 */
#include "ops/version.h"

namespace kestav {

const char* Version() { return KESTAV_VERSION; }

}  // namespace kestav
