/*
 * Plays short generated films and checks time, frame number and current picture after a known
 * number of engine frames. The expected values count an engine frame as 1/60 s, so six of them
 * make one picture of a 10 fps film. WriteFilm has to run before MakePlayer, because the player's
 * clip is loaded from the resource root that WriteFilm sets. The FilmClip tests go below the
 * player: they load broken manifests directly, or damage one picture on disk, and check what is
 * reported.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "platform/video/VideoPlayer.h"
#include "platform/ui/UiImage.h"
#include "support/TestEngine.h"
#include "support/StoreWriter.h"

namespace bt {
namespace {

using test::TestEngine;

// Writes res/Films/<name>.json with `frames` small PNG frames under res/Films/<name>/ and points the engine there.
void WriteFilm(TestEngine& t, const std::string& name, int frames, double fps) {
  test::StoreWriter(t.dir / "res").Film("Films/" + name, frames, fps, 8, 6);
  t->GetResources().SetRoot(t.dir / "res");
}

VideoPlayer* MakePlayer(TestEngine& t, const char* clip) {
  SceneObject* o = t->CreateObject("movie");
  // The object stays inactive while the component is set up, so playOnAwake is already off and the
  // clip in place when it becomes active. A null clip name leaves the player without a clip.
  o->SetActive(false);
  auto* v = o->AddComponent<VideoPlayer>();
  v->playOnAwake = false;
  if (clip) v->clip = t->GetResources().Load<FilmClip>(clip);
  o->SetActive(true);
  return v;
}

TEST(VideoPlayer, TimeFollowsFrameTimeAndStopsAtTheEnd) {
  TestEngine t;
  WriteFilm(t, "Intro", 3, 10);  // 0.3 s
  VideoPlayer* v = MakePlayer(t, "Films/Intro");
  ASSERT_TRUE(v->clip);
  v->Play();
  EXPECT_TRUE(v->IsPlaying());
  EXPECT_EQ(v->Frame(), 0);
  t.Frames(6);
  EXPECT_NEAR(v->Time(), 0.1, 1e-6);
  EXPECT_EQ(v->Frame(), 1);
  ASSERT_TRUE(v->CurrentSprite());
  EXPECT_TRUE(v->CurrentSprite()->picture);
  EXPECT_EQ(v->CurrentSprite()->w, 8);
  // 17 frames make 0.283 s, still inside the third picture. Two more reach 0.317 s, past the end,
  // and the time is then held at the film's length of 0.3 s.
  t.Frames(11);
  EXPECT_TRUE(v->IsPlaying());
  EXPECT_EQ(v->Frame(), 2);
  t.Frames(2);
  EXPECT_FALSE(v->IsPlaying());
  EXPECT_NEAR(v->Time(), 0.3, 1e-9);
  EXPECT_EQ(v->Frame(), 2);  // the last picture stays

  v->Play();  // from its end: starts over
  EXPECT_EQ(v->Time(), 0.0);
  EXPECT_TRUE(v->IsPlaying());
  t.Frames(4);
  v->Pause();
  const double paused = v->Time();
  // Time must stand still through these frames, and the next Play must go on from there instead of
  // starting over.
  t.Frames(10);
  EXPECT_EQ(v->Time(), paused);
  EXPECT_FALSE(v->IsPlaying());
  v->Play();
  t.Frames(1);
  EXPECT_GT(v->Time(), paused);
  v->Stop();
  EXPECT_FALSE(v->IsPlaying());
  EXPECT_EQ(v->Time(), 0.0);
  // Stop rewinds and leaves no current frame, unlike reaching the end, which keeps the last frame
  // number.
  EXPECT_EQ(v->Frame(), -1);
}

TEST(VideoPlayer, LoopingWrapsAndTheTargetImageShowsEachFrame) {
  TestEngine t;
  WriteFilm(t, "Loop", 2, 10);
  VideoPlayer* v = MakePlayer(t, "Films/Loop");
  auto* image = v->GameObject()->AddComponent<UiImage>();
  v->targetGraphic = image;
  v->isLooping = true;
  v->Play();
  // Play puts the first picture into the image at once, before an engine frame has run.
  EXPECT_EQ(image->sprite, v->CurrentSprite());
  t.Frames(15);  // 0.25 s: the second loop's first frame
  EXPECT_TRUE(v->IsPlaying());
  // 0.25 s less one loop of 0.2 s. Six more frames bring it to 0.15 s, which is picture 1.
  EXPECT_NEAR(v->Time(), 0.05, 1e-6);
  EXPECT_EQ(v->Frame(), 0);
  t.Frames(6);
  EXPECT_EQ(v->Frame(), 1);
  EXPECT_EQ(image->sprite, v->CurrentSprite());
  DrawList list;
  v->CollectDraw(list);
  EXPECT_TRUE(list.Quads().empty());  // the image shows the film, not the player
}

// The store keeps clips for good: a film that nobody plays any more must not keep its pictures with it.
TEST(VideoPlayer, AStoppedPlayerLeavesItsClipWithoutPictures) {
  TestEngine t;
  WriteFilm(t, "Home", 3, 10);
  VideoPlayer* v = MakePlayer(t, "Films/Home");
  v->Play();
  t.Frames(7);
  ASSERT_EQ(v->Frame(), 1);
  // Weak pointers, so that the test itself does not keep the pictures alive. The player still
  // holds its clip, so what expires below is the pictures and not the clip.
  std::weak_ptr<const Sprite> shown = v->CurrentSprite();
  std::weak_ptr<const Sprite> first = v->clip->FrameSprite(0);
  ASSERT_FALSE(shown.expired());
  v->GameObject()->SetActive(false);
  EXPECT_TRUE(shown.expired());
  EXPECT_TRUE(first.expired());
  v->GameObject()->SetActive(true);
  // The pictures were dropped, yet the same clip must be able to supply them again.
  v->Play();
  ASSERT_TRUE(v->CurrentSprite());
  EXPECT_EQ(v->CurrentSprite()->w, 8);
}

TEST(VideoPlayer, WithoutAClipNothingPlays) {
  TestEngine t;
  VideoPlayer* v = MakePlayer(t, nullptr);
  v->Play();
  t.Frames(10);
  EXPECT_FALSE(v->IsPlaying());
  EXPECT_EQ(v->Time(), 0.0);
  EXPECT_EQ(v->Frame(), -1);
}

// Each row: manifest text (frames listed must exist unless the row is about them), expected part of the error.
TEST(FilmClip, BrokenManifestsNameTheFileAndTheReason) {
  TestEngine t;
  WriteFilm(t, "Good", 1, 12);
  // The last rows part two limits: a width of 4097 is refused by itself, while 4096 by 4096 passes
  // the limit for each side and is refused for its area.
  const struct {
    const char* text;
    const char* reason;
  } rows[] = {
      {"{\"fps\": 12, \"width\": 8, \"height\"", "bad JSON"},
      {"[1, 2]", "expected an object"},
      {"{\"fps\": 0, \"width\": 8, \"height\": 6, \"frames\": [\"Good/0.png\"]}", "'fps'"},
      {"{\"fps\": 12, \"width\": -8, \"height\": 6, \"frames\": [\"Good/0.png\"]}", "'width'"},
      {"{\"fps\": 12, \"width\": 8, \"height\": 6, \"frames\": []}", "'frames'"},
      {"{\"fps\": 12, \"width\": 8, \"height\": 6, \"frames\": [\"Good/0.png\", \"Good/7.png\"]}",
       "frame 1 'Good/7.png' not found"},
      {"{\"fps\": 12, \"width\": 8, \"height\": 6, \"frames\": [\"../Films/Good/0.png\"]}", "leaves the film's folder"},
      {"{\"fps\": 12, \"width\": 8, \"height\": 6, \"frames\": [\"/etc/passwd\"]}", "leaves the film's folder"},
      {"{\"fps\": 12, \"width\": 8, \"height\": 6, \"frames\": [3]}", "frame 0: expected a file name"},
      // A frame is decoded whole on the main thread: no larger than a screen.
      {"{\"fps\": 12, \"width\": 16384, \"height\": 16384, \"frames\": [\"Good/0.png\"]}", "'width'"},
      {"{\"fps\": 12, \"width\": 4097, \"height\": 8, \"frames\": [\"Good/0.png\"]}", "'width'"},
      {"{\"fps\": 12, \"width\": 4096, \"height\": 4096, \"frames\": [\"Good/0.png\"]}", "larger than any screen"},
  };
  // The file sits beside the Good folder because frame names are resolved from the manifest's own
  // folder.
  const auto file = t.dir / "res" / "Films" / "bad.json";
  for (auto r : rows) {
    // The temporary stream closes at the end of this statement, so the text is on disk before Load
    // reads it. Opening it again for the next row truncates the file.
    std::ofstream(file) << r.text;
    std::string error;
    EXPECT_FALSE(FilmClip::Load(file, &error)) << r.text;
    EXPECT_NE(error.find(file.string() + ": "), std::string::npos) << error;
    EXPECT_NE(error.find(r.reason), std::string::npos) << error;
  }
  std::string error;
  auto good = FilmClip::Load(t.dir / "res" / "Films" / "Good.json", &error);
  ASSERT_TRUE(good) << error;
  EXPECT_DOUBLE_EQ(good->Length(), 1.0 / 12);
}

TEST(FilmClip, AnUnreadableFrameIsReportedOnceAndKeepsThePreviousPicture) {
  TestEngine t;
  WriteFilm(t, "Torn", 3, 10);
  // The manifest still lists this picture and the file still exists, so the clip loads and the
  // damage shows only when the picture is decoded.
  std::ofstream(t.dir / "res" / "Films" / "Torn" / "1.png") << "not a png";
  VideoPlayer* v = MakePlayer(t, "Films/Torn");
  v->Play();
  auto first = v->CurrentSprite();
  // Eight frames make 0.133 s, inside the damaged picture 1. The six after that reach 0.233 s,
  // where picture 2 is readable again.
  t.Frames(1 + 7);
  EXPECT_EQ(v->Frame(), 1);
  EXPECT_EQ(v->CurrentSprite(), first);
  EXPECT_TRUE(t.Logged("Torn/1.png: "));
  t.Frames(6);
  EXPECT_EQ(v->Frame(), 2);
  EXPECT_NE(v->CurrentSprite(), first);
}

}  // namespace
}  // namespace bt
