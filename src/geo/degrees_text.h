// The pieces of a latitude or longitude as layout and mission files print it:
// a hemisphere letter, the whole degrees of the absolute value and the
// minutes left over. Minutes are never carried into the degrees, so a value
// just below a whole degree may print as 60 minutes.
#pragma once

#include <string>

namespace kestav::geo {

char HemisphereNS(double degrees);  // 'N' unless negative (-0.0 is 'N')
char HemisphereEW(double degrees);  // 'E' unless negative
int WholeDegrees(double degrees);
double DecimalMinutes(double degrees);

// A position and a heading as tables and maps show them: the pieces above,
// minutes with four decimals padded to two digits so that a column lines
// up, a heading with one decimal.
std::string LatitudeText(double degrees);   // "N35 30.0000", "N52  9.9676"
std::string LongitudeText(double degrees);  // "E139 15.0000"
std::string HeadingText(double degrees);    // "-45.0"

}  // namespace kestav::geo
