#include "platform/engine/NumberText.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace bt {

bool ParseDouble(std::string_view text, double& out) {
  if (text.empty() || text.size() > 400) return false;
  size_t i = text[0] == '-' ? 1 : 0;
  if (i >= text.size()) return false;
  const char c = text[i];
  // strtod also takes blanks, '+' and hexadecimal; from_chars takes none of them.
  if (!(std::isdigit(static_cast<unsigned char>(c)) || c == '.' || c == 'i' || c == 'I' || c == 'n' || c == 'N'))
    return false;
  if (c == '0' && i + 1 < text.size() && (text[i + 1] == 'x' || text[i + 1] == 'X')) return false;
  char buf[401];
  std::memcpy(buf, text.data(), text.size());
  buf[text.size()] = '\0';
  errno = 0;
  char* end = nullptr;
  const double v = std::strtod(buf, &end);
  if (end != buf + text.size()) return false;
  // Overflow and underflow to zero: from_chars reports both as out of range and leaves `out` alone; a tiny
  // value that still has a subnormal double is read.
  if (errno == ERANGE && (v == 0 || std::isinf(v))) return false;
  out = v;
  return true;
}

std::string ShortestText(double value) {
  if (std::isnan(value)) return std::signbit(value) ? "-nan" : "nan";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  if (value == 0) return std::signbit(value) ? "-0" : "0";
  // The fewest significant digits that read back exactly.
  char sci[40];
  for (int precision = 0; precision < 17; ++precision) {
    std::snprintf(sci, sizeof sci, "%.*e", precision, value);
    if (std::strtod(sci, nullptr) == value) break;
  }
  // sci is "[-]d[.ddd]e[+-]XX": split into sign, digits and decimal exponent.
  std::string s(sci);
  const size_t e = s.find('e');
  const bool negative = s[0] == '-';
  std::string digits;
  for (size_t k = negative ? 1 : 0; k < e; ++k)
    if (s[k] != '.') digits += s[k];
  const int exponent = std::atoi(s.c_str() + e + 1);
  const int n = static_cast<int>(digits.size());

  std::string scientific = negative ? "-" : "";
  scientific += digits[0];
  if (n > 1) scientific += "." + digits.substr(1);
  char exp[16];
  std::snprintf(exp, sizeof exp, "e%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
  scientific += exp;

  std::string fixed = negative ? "-" : "";
  if (exponent >= n - 1) {
    // A whole number is written with its exact digits, not the shortest ones padded with zeros.
    char whole[400];
    std::snprintf(whole, sizeof whole, "%.0f", std::fabs(value));
    fixed += whole;
  } else if (exponent >= 0) {
    fixed +=
        digits.substr(0, static_cast<size_t>(exponent + 1)) + "." + digits.substr(static_cast<size_t>(exponent + 1));
  } else {
    fixed += "0." + std::string(static_cast<size_t>(-exponent - 1), '0') + digits;
  }
  // The shorter one; fixed on a tie.
  return fixed.size() <= scientific.size() ? fixed : scientific;
}

}  // namespace bt
