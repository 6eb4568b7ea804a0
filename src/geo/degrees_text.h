// The pieces of a latitude or longitude as layout and mission files print it:
// a hemisphere letter, the whole degrees of the absolute value and the
// minutes left over. Minutes are never carried into the degrees, so a value
// just below a whole degree may print as 60 minutes.
#pragma once

namespace kestav::geo {

char HemisphereNS(double degrees);  // 'N' unless negative (-0.0 is 'N')
char HemisphereEW(double degrees);  // 'E' unless negative
int WholeDegrees(double degrees);
double DecimalMinutes(double degrees);

}  // namespace kestav::geo
