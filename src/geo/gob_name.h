// The name of the gob that covers a position.
#pragma once

#include <string>

namespace kestav::geo {

// Six lowercase hexadecimal digits and ".gob": bits 13 to 23 hold a band of
// 16384 metres of latitude (in the metres of the latitude encoding), bits 1 to
// 11 the top eleven bits of the longitude as a binary angle.
std::string GobNameForPosition(double latitude, double longitude);

}  // namespace kestav::geo
