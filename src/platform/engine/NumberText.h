#pragma once
#include <string>
#include <string_view>

namespace bt {

// Floating-point text without std::from_chars / std::to_chars, which the browser build's library lacks.
// Same results as those on the desktop.

// The whole of `text` as a double, as std::from_chars reads it (no leading blank or '+', no hex prefix,
// "inf" and "nan" allowed); false when something is left over or the value is out of range.
bool ParseDouble(std::string_view text, double& out);

// The shortest text that reads back as the same double, as std::to_chars(first, last, value) writes it:
// fixed or scientific, whichever is shorter ("10", "0.5", "1e+20", "1200").
std::string ShortestText(double value);

}  // namespace bt
