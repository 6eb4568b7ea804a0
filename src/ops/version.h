#pragma once

namespace kestav {

// The program version, e.g. "0.1.0".
const char* Version();

}  // namespace kestav
