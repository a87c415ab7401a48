#include <gtest/gtest.h>

#include "platform/backend/web/PointerFilter.h"

namespace bt {
namespace {

// What the engine sees of a few browser events, frame by frame: "down@x,y", "up", "held".
std::string Seen(Input& in) {
  in.BeginFrame();
  std::string s;
  if (in.PointerDown())
    s += "down@" + std::to_string(static_cast<int>(in.PointerPosition().x)) + "," +
         std::to_string(static_cast<int>(in.PointerPosition().y));
  if (in.PointerUp())
    s += (in.PointerCancelled() ? "cancel@" : "up@") + std::to_string(static_cast<int>(in.PointerPosition().x)) + "," +
         std::to_string(static_cast<int>(in.PointerPosition().y));
  if (s.empty() && in.PointerHeld())
    s = "held@" + std::to_string(static_cast<int>(in.PointerPosition().x)) + "," +
        std::to_string(static_cast<int>(in.PointerPosition().y));
  return s;
}

TEST(PointerFilter, FirstFingerOrLeftButtonDrivesThePointerScaledToTheScreen) {
  Input in;
  PointerFilter f(in);
  // A phone: 400x200 page pixels, a 1200x600 screen (device pixel ratio 3); y flips to the bottom left.
  f.SetScale(400, 200, 1200, 600);
  f.TouchStart(7, 100, 50);
  EXPECT_EQ(Seen(in), "down@300,450");
  f.TouchStart(8, 10, 10);  // a second finger is ignored...
  f.TouchMove(8, 20, 20);
  f.TouchEnd(8, 20, 20);
  f.MouseDown(0, 1, 1);  // ...and so is the mouse the browser makes of it
  EXPECT_EQ(Seen(in), "held@300,450");
  f.TouchMove(7, 200, 100);
  EXPECT_EQ(Seen(in), "held@600,300");
  f.TouchEnd(7, 200, 100);
  EXPECT_EQ(Seen(in), "up@600,300");
  EXPECT_FALSE(f.Held());

  // The mouse: only the left button, and a finger waits until it is released.
  f.MouseDown(2, 10, 10);
  EXPECT_EQ(Seen(in), "");
  f.MouseDown(0, 10, 20);
  f.TouchStart(9, 50, 50);
  EXPECT_EQ(Seen(in), "down@30,540");
  f.MouseUp(2, 10, 20);
  EXPECT_EQ(Seen(in), "held@30,540");
  f.MouseUp(0, 40, 20);
  EXPECT_EQ(Seen(in), "up@120,540");

  // The page is hidden with a finger down: the press ends where it was, as a cancel.
  f.TouchStart(3, 100, 100);
  f.TouchMove(3, 110, 100);
  Seen(in);
  f.Release();
  EXPECT_EQ(Seen(in), "cancel@330,300");
  f.Release();
  EXPECT_EQ(Seen(in), "");

  // A touch the browser cancels ends as a cancel too; another finger's cancel changes nothing.
  f.TouchStart(4, 100, 100);
  Seen(in);
  f.TouchCancel(5);
  EXPECT_EQ(Seen(in), "held@300,300");
  f.TouchCancel(4);
  EXPECT_EQ(Seen(in), "cancel@300,300");
  f.TouchStart(6, 10, 10);
  EXPECT_EQ(Seen(in), "down@30,570") << "the next touch starts afresh";
}

}  // namespace
}  // namespace bt
