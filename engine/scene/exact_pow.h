#pragma once

namespace quilvane {

// x to the fifth power, correctly rounded (to nearest, ties to even) for every
// double. The C libraries' pow functions differ in the last bit between platforms,
// so the image would differ; this one is exact by construction: the fifth power of
// the 53-bit significand is formed as a 265-bit integer and rounded once.
// Fast: double-double products, with the exact path below for the rare results
// close to a rounding midpoint.
double pow5_correctly_rounded(double x);

// The same value by the exact path alone (slower): for checking the fast one.
double pow5_exact(double x);

}  // namespace quilvane
