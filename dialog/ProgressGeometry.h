// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cmath>
#include <string>

// The arithmetic of the text progress control, the same in every window system: how far the
// bar has come, how wide it is, and the percentage it shows without a text of its own.

// (position - lower) / (upper - lower) in double precision; 0 for an empty range. Outside
// the range it is below 0 or above 1.
inline double ProgressFraction(int position, int lower, int upper) {
    const int d = position - lower;
    const int r = upper - lower;
    if (r == 0) return 0.0;
    return static_cast<double>(d) / static_cast<double>(r);
}

// The bar's width in pixels for a client area `width` pixels wide, truncated toward zero:
// 201 pixels at half the range make a bar of 100.
inline int ProgressBarWidth(int width, double fraction) {
    return static_cast<int>(std::trunc(static_cast<double>(width) * fraction));
}

// The whole percentage and "%", truncated toward zero: "0%" at the lower bound, "150%" past
// the upper one, "-20%" below the lower one.
inline std::string ProgressPercentText(double fraction) {
    return std::to_string(static_cast<int>(std::trunc(fraction * 100.0))) + "%";
}
