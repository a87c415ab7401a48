/*
 * Checks that Script::Parse rejects malformed lines with the file name, line number and reason,
 * and turns a valid script into one step per command.
 */
#include <gtest/gtest.h>

#include "platform/runner/Script.h"

namespace bt {
namespace {

TEST(Script, BadLinesNameTheirLineAndReason) {
  const struct {
    const char* text;
    const char* want;
  } rows[] = {
      {"wait\n", "s.txt:1: wait needs a number of seconds"},
      {"# comment\n\nwait x\n", "s.txt:3: wait needs"},
      {"tap 10\n", "s.txt:1: tap needs X Y"},
      {"tap -5 10\n", "s.txt:1: tap needs X Y"},
      {"drag 1 2 3 4\n", "drag needs X1 Y1 X2 Y2 SECONDS"},
      {"screen 10by10\n", "screen needs WxH"},
      {"until Main\n", "expected: until scene NAME"},
      {"until scene Main timeout\n", "expected: until scene NAME"},
      {"screenshot ../evil\n", "screenshot needs a NAME"},
      {"release now\n", "release takes nothing"},
      {"dance\n", "unknown command 'dance'"},
  };
  for (auto& r : rows) {
    std::string err;
    EXPECT_FALSE(Script::Parse(r.text, "s.txt", err)) << r.text;
    EXPECT_NE(err.find(r.want), std::string::npos) << err;
  }
  std::string err;
  auto ok = Script::Parse(
      "wait 1 # let it settle\ntap 1 2\ndrag 0 0 400 0 0.5\nuntil scene Main timeout 3\nscreenshot lobby\nquit\n",
      "s.txt", err);
  ASSERT_TRUE(ok) << err;
  // Six commands give six steps; the comment after the first adds none.
  EXPECT_EQ(ok->steps.size(), 6u);
  // The stored text ends before the comment, with the space trimmed.
  EXPECT_EQ(ok->steps[0].text, "wait 1");
}

}  // namespace
}  // namespace bt
