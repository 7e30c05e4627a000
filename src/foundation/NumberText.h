#pragma once

#include <QString>

/// Numbers as text for files and wire formats: full stop as decimal
/// separator, no grouping, whatever the user's locale.
namespace NumberText {

/// The shortest text that reads back as the same double. Integral values keep
/// one decimal place ("1.0", "-2.0", "-0.0"); magnitudes below 0.0001 (zero
/// apart) and from 2^53 up take the exponent form ("1.2e-05", "1e+16");
/// "nan", "inf" and "-inf" for the rest.
QString shortest(double value);

/// Fixed-point with exactly `decimals` digits after the point, rounded to the
/// nearest (as printf's "%.3f" in the C locale: 0.25 gives "0.250").
QString fixed(double value, int decimals);

} // namespace NumberText
