#include <gtest/gtest.h>

#include <charconv>
#include <cstring>
#include <random>

#include "platform/engine/NumberText.h"

namespace bt {
namespace {

// The browser build's replacements must say exactly what the standard library says on the desktop.
TEST(NumberText, ParsesAsFromCharsDoes) {
  const char* rows[] = {"0",
                        "-0",
                        "1",
                        "10",
                        "0.5",
                        ".5",
                        "5.",
                        "1e3",
                        "1E-3",
                        "-2.25",
                        "123456789012345678901234567890",
                        "1e308",
                        "1e309",
                        "-1e309",
                        "1e-400",
                        "4.9e-324",
                        "inf",
                        "-INF",
                        "infinity",
                        "nan",
                        "NaN",
                        "",
                        "-",
                        "+1",
                        " 1",
                        "1 ",
                        "0x10",
                        "-0x1p3",
                        "1e",
                        "1e+",
                        "abc",
                        "1.2.3",
                        "1,5",
                        "e5",
                        ".",
                        "-.5",
                        "00012",
                        "1e0000000005",
                        "0.1000000000000000055511151231257827"};
  for (const char* text : rows) {
    const size_t n = std::strlen(text);
    double want = -7, got = -7;
    const auto r = std::from_chars(text, text + n, want);
    const bool wantOk = r.ec == std::errc() && r.ptr == text + n;
    const bool gotOk = ParseDouble(std::string_view(text, n), got);
    EXPECT_EQ(gotOk, wantOk) << "'" << text << "'";
    if (wantOk && gotOk && !std::isnan(want)) {
      EXPECT_EQ(std::memcmp(&got, &want, sizeof got), 0) << "'" << text << "'";
    }
  }
}

TEST(NumberText, WritesTheShortestTextAsToCharsDoes) {
  std::vector<double> values = {0.0,
                                -0.0,
                                1,
                                10,
                                100,
                                1200,
                                100000,
                                123456,
                                1234567,
                                1e20,
                                1e21,
                                1e-5,
                                0.5,
                                0.1,
                                -0.25,
                                1.0 / 3,
                                2.0 / 3,
                                5e-324,
                                1.7976931348623157e308,
                                123.456,
                                1e15,
                                1e16,
                                1e17,
                                0.001,
                                0.0001,
                                std::numeric_limits<double>::infinity(),
                                -std::numeric_limits<double>::infinity()};
  std::mt19937_64 rng(7);
  for (int i = 0; i < 3000; ++i) {
    uint64_t bits = rng();
    double d;
    std::memcpy(&d, &bits, sizeof d);
    if (std::isfinite(d)) values.push_back(d);
    values.push_back(std::ldexp(static_cast<double>(rng() % 100000), static_cast<int>(rng() % 40) - 20));
    values.push_back(static_cast<double>(rng() % 1000000) / 1000.0);
  }
  for (double v : values) {
    char buf[64];
    const auto end = std::to_chars(buf, buf + sizeof buf, v).ptr;
    ASSERT_EQ(ShortestText(v), std::string(buf, end)) << v;
  }
}

}  // namespace
}  // namespace bt
