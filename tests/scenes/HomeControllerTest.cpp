/*
 * Builds a small home scene from JSON, drives the home controller in it with simulated taps and
 * frames, and checks what a viewer would see and hear. The fixture writes the film and sounds the
 * scene names, opens the scene, and reads objects back by name. The tests follow the controller
 * from the film, through its end or a skip, to the daytime picture, and then from the switch tap
 * to the load of the lobby. Times are counted in whole simulated frames, so the checks on them
 * allow a few frames of slack. A test must open the scene before it uses the controller pointer or
 * looks up an object.
 */
#include "scenes/HomeController.h"

#include <map>

#include "animals/AnimationController.h"
#include "core/GameEnvironment.h"
#include "platform/engine/SceneObject.h"
#include "scenes/SceneTest.h"

namespace bt {
namespace {

// The home scene with every object the controller expects; a one-second film at 10 frames a second.
constexpr const char* kHome = R"({"objects": [
  {"id": "home", "name": "Home", "components": [{"type": "HomeController",
    "video": {"ref": "movie"}, "whiteScreen": {"ref": "whiteScreen"}, "movie": {"ref": "movie"},
    "white": {"ref": "white"}, "black": {"ref": "black"}, "black_animal": {"ref": "blackAnimal"},
    "btn_skip": {"ref": "skip"}, "obj_home1": {"ref": "home1"}, "obj_switch": [{"ref": "switchOff"}, {"ref": "switchOn"}],
    "animal": {"ref": "stage"}, "copyright": {"ref": "notice"}, "night": {"ref": "night"}, "title": {"ref": "title"},
    "stars": {"ref": "stars"}, "clouds": [{"ref": "cloud0"}, {"ref": "cloud1"}],
    "shootingstar": [{"ref": "star0"}, {"ref": "star1"}],
    "sfx_clip": ["Sounds/Home/jump", "Sounds/Home/title", "Sounds/Home/switch", "Sounds/Home/after"]}]},
  {"id": "stage", "name": "Stage", "components": [
    {"type": "Animator", "controller": {"defaultState": "Stand", "states": [{"name": "Stand"},
      {"name": "Jump", "clip": {"length": 0.5, "curves": [{"property": "localPosition.y", "keys": [[0, 0], [0.25, 1], [0.5, 0]]}]}}],
      "transitions": [{"from": "Jump", "to": "Stand", "exitTime": 1}]}},
    {"type": "AnimationListController", "loadPath": "Animal/Test/",
     "loadObjectName": ["a00", "a01", "a02", "a03", "a04", "a05", "a06", "a07", "a08", "a09",
                        "a10", "a11", "a12", "a13", "a14", "a15", "a16", "a17", "a18", "a19"]}]},
  {"id": "title", "name": "Title", "scale": 1.5, "components": [{"type": "Animator", "controller": {"defaultState": "Hidden",
    "states": [{"name": "Hidden"}, {"name": "DormeloTitle"}]}}]},
  {"id": "star0", "name": "Star0", "components": [{"type": "Animator", "controller": {"parameters": ["IsStart"],
    "defaultState": "Wait", "states": [{"name": "Wait"}, {"name": "Shoot"}],
    "transitions": [{"from": "Wait", "to": "Shoot", "trigger": "IsStart"}]}}]},
  {"id": "star1", "name": "Star1", "components": [{"type": "Animator", "controller": {"parameters": ["IsStart"],
    "defaultState": "Wait", "states": [{"name": "Wait"}, {"name": "Shoot"}],
    "transitions": [{"from": "Wait", "to": "Shoot", "trigger": "IsStart"}]}}]},
  {"id": "stars", "name": "Stars", "active": false},
  {"name": "Canvas", "components": [{"type": "Canvas"}, {"type": "UiRect"}], "children": [
    {"id": "night", "name": "Night", "components": [{"type": "UiRect"}, {"type": "UiImage", "color": [0.2, 0.2, 0.4, 0], "raycastTarget": false}]},
    {"id": "cloud0", "name": "Cloud0", "components": [{"type": "UiRect"}, {"type": "UiImage", "color": [0.9, 0.8, 0.7, 1], "raycastTarget": false},
      {"type": "AlphaTween", "enabled": false, "from": 0.1, "to": 1, "duration": 1}]},
    {"id": "cloud1", "name": "Cloud1", "components": [{"type": "UiRect"}, {"type": "UiImage", "color": [0.6, 0.7, 0.8, 1], "raycastTarget": false},
      {"type": "AlphaTween", "enabled": false, "from": 0.1, "to": 1, "duration": 1}]},
    {"id": "home1", "name": "Home1", "components": [{"type": "UiRect", "sizeDelta": [1920, 1080]}, {"type": "UiImage", "raycastTarget": false}]},
    {"id": "blackAnimal", "name": "BlackAnimal", "components": [{"type": "UiRect"}, {"type": "UiImage", "color": [0, 0, 0, 0], "raycastTarget": false},
      {"type": "AlphaTween", "enabled": false, "from": 0, "to": 0.5, "duration": 0.3}]},
    {"id": "switchOff", "name": "SwitchOff", "components": [{"type": "UiRect", "sizeDelta": [200, 100], "anchoredPosition": [700, -400]},
      {"type": "UiImage"}, {"type": "Button", "target": {"ref": "home"}, "message": "ClickSwitch"}]},
    {"id": "switchOn", "name": "SwitchOn", "components": [{"type": "UiRect", "sizeDelta": [200, 100], "anchoredPosition": [700, -400]},
      {"type": "UiImage"}]},
    {"id": "notice", "name": "Notice", "scale": 1.5, "components": [{"type": "UiRect"}]},
    {"id": "white", "name": "White", "active": false, "components": [{"type": "UiRect", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]},
      {"type": "UiImage"}]},
    {"id": "movie", "name": "Movie", "active": false, "components": [{"type": "UiRect", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]},
      {"type": "UiImage"}, {"type": "VideoPlayer", "clip": "Film/Intro", "playOnAwake": false, "targetGraphic": {"ref": "movie"}}]},
    {"id": "whiteScreen", "name": "WhiteScreen", "components": [{"type": "UiRect", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]},
      {"type": "UiImage", "raycastTarget": false}]},
    {"id": "skip", "name": "Skip", "active": false, "scale": 1.5, "components": [{"type": "UiRect", "sizeDelta": [200, 100], "anchoredPosition": [800, 450]},
      {"type": "UiImage"}, {"type": "Button", "target": {"ref": "home"}, "message": "SkipMovie"}]},
    {"id": "black", "name": "Black", "active": false, "components": [{"type": "UiRect", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]},
      {"type": "UiImage", "color": [0, 0, 0, 0], "raycastTarget": false},
      {"type": "AlphaTween", "enabled": false, "from": 0, "to": 1, "duration": 0.3}]}]}]})";

// Lookups go by an object's "name" in the JSON, such as "SwitchOff"; the "id" values only serve
// the references between objects.
class HomeScene : public test::SceneTest {
 protected:
  // The files are written before a scene is built, because kHome refers to them by these paths.
  // Ten frames at 10 a second give the one-second film that the timing checks count on.
  HomeScene() {
    WriteFilm("Film/Intro", 10, 10);
    for (const char* c : {"jump", "title", "switch", "after"}) WriteClip(std::string("Sounds/Home/") + c, 0.5f);
  }
  // May be called repeatedly in one test, as the loops below do. Each call builds the scene anew
  // and fetches the controller again, so pointers taken from an earlier scene should not be kept
  // across it.
  void Open() {
    BuildScene("Home", kHome);
    home = Find("Home")->GetComponent<HomeController>();
  }
  // Reads the object's own flag and ignores its parents: a child of a hidden object can still
  // count as active.
  bool Active(const char* name) { return Find(name)->ActiveSelf(); }
  // The characters under the stage's roster that are shown.
  std::vector<AnimationController*> ShownAnimals() {
    std::vector<AnimationController*> out;
    // Empty roster entries are skipped. Since only the animal's own flag is read, an animal
    // already drawn is found even while the film keeps the stage hidden, which the identity test
    // relies on.
    for (auto& ref : home->Roster()->GetList())
      if (ref && ref->GameObject()->ActiveSelf()) out.push_back(ref.Get());
    return out;
  }
  // After the film: stage with one idling animal, notice shown, film things gone, no task waiting.
  void ExpectDaytimePicture() {
    EXPECT_FALSE(Active("Movie"));
    EXPECT_FALSE(Active("White"));
    EXPECT_FALSE(Active("Skip"));
    // With a skip at 0.0 the cover has not begun to lift, so it has to be removed by the skip
    // itself.
    EXPECT_FALSE(Active("WhiteScreen"));
    EXPECT_TRUE(Active("Notice"));
    EXPECT_TRUE(Active("Stage"));
    EXPECT_TRUE(Active("SwitchOff"));
    // Both switch pictures start active in kHome, so this holds only if the controller has hidden
    // the "on" one.
    EXPECT_FALSE(Active("SwitchOn"));
    EXPECT_FALSE(Find("Movie")->GetComponent<VideoPlayer>()->IsPlaying());
    EXPECT_EQ(home->RunningTaskCount(), 0u);
    auto shown = ShownAnimals();
    // Must stop here on a wrong count, as the lines below read the first element. The assertion
    // leaves this helper only; the calling test goes on.
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0]->GameObject()->Parent(), Find("Stage"));
    EXPECT_EQ(shown[0]->GameObject()->LocalScale(), Vec3(200));
    EXPECT_EQ(shown[0]->GetSorting()->sortingOrder, 11);
    EXPECT_EQ(shown[0]->CurrentState(), AnimationController::State::IDLE);
  }
  HomeController* home = nullptr;
};

TEST_F(HomeScene, FilmPlaysWithTheStageHiddenAndTheCoverLiftsOnceItRuns) {
  Open();
  Frames(1);
  // Apart from the white cover, each object checked here starts in kHome with the opposite active
  // state, so these lines prove that the controller set them in its first frame.
  EXPECT_FALSE(Active("Stage"));
  EXPECT_TRUE(Active("Movie"));
  EXPECT_TRUE(Active("White"));
  EXPECT_TRUE(Active("Black"));
  EXPECT_TRUE(Active("Skip"));
  EXPECT_FALSE(Active("Notice"));
  EXPECT_TRUE(Active("WhiteScreen"));
  EXPECT_TRUE(home->IsMovie());
  // Whole until the film has run 0.1 s, then lifting frame by frame over half a second.
  auto* cover = Find("WhiteScreen")->GetComponent<UiImage>();
  const double lifting = Until([&] { return cover->GetColor().a < 1; }, 1);
  EXPECT_NEAR(lifting, 0.1, 2.0 / kFps);  // a frame past 0.1 s of film, plus the end-of-frame wait
  float last = cover->GetColor().a, largestStep = 0;
  // The time limit ends the loop if the cover never goes away; the check on the time after the
  // loop then fails.
  while (Active("WhiteScreen") && t->Time() < 2) {
    Frames(1);
    // A cover switched off during this frame counts as alpha 0. Were it removed early at 0.4, that
    // would show up as a step of 0.4 and fail the check on the largest step.
    const float a = Active("WhiteScreen") ? cover->GetColor().a : 0;
    largestStep = std::max(largestStep, last - a);
    EXPECT_LE(a, last) << "only ever lifting";
    last = a;
  }
  EXPECT_NEAR(t->Time(), 0.1 + HomeController::kCoverLiftSeconds, 4.0 / kFps);  // whole frames
  // An even lift over half a second loses 2 / kFps of alpha per frame; the limit of one and a half
  // times that is 3 / kFps, which rules out a jump.
  EXPECT_LE(largestStep, 1.5f / (HomeController::kCoverLiftSeconds * kFps));
  EXPECT_TRUE(Active("Movie"));
}

// The end of the film, the skip button, and the skip button before the film has run 0.1 s end alike.
TEST_F(HomeScene, EndOfFilmAndSkipLeaveTheSameDaytimePicture) {
  // A negative value means the film runs to its end without a tap; the others are the seconds
  // waited before the skip button is tapped.
  for (double skipAt : {-1.0, 0.5, 0.0}) {
    Open();
    Frames(1);
    if (skipAt < 0) {
      EXPECT_NEAR(Until([&] { return Active("Stage"); }, 3), 1.0, 2.0 / kFps);
    } else {
      Seconds(skipAt);
      Tap(ScreenOf("Skip"));
    }
    // Waits out the film's closing fade and a little more, counted from the stage appearing or
    // from the tap.
    Seconds(HomeController::kFilmOutSeconds + 0.1);
    SCOPED_TRACE(skipAt);
    ExpectDaytimePicture();
  }
}

TEST_F(HomeScene, EveryIdentityCanBeDrawn) {
  std::map<int, int> seen;
  for (uint64_t seed = 1; seed <= 60; ++seed) {
    // Seeding comes before the scene opens because the animal is drawn by the end of the first
    // frame. Fixed seeds make the 60 draws the same on each run.
    t->Rng().Seed(seed);
    Open();
    Frames(1);
    auto shown = ShownAnimals();
    ASSERT_EQ(shown.size(), 1u);
    ++seen[shown[0]->Index()];
  }
  // Even draws would reach about 19 of the twenty animals, since each is missed with a chance of
  // 0.95 to the power 60, near 0.05. Fifteen leaves room for chance yet fails a draw stuck on a
  // few.
  EXPECT_GE(seen.size(), 15u);  // 60 draws over twenty animals
  // The map is sorted by index, so its first and last keys are the lowest and highest animals
  // drawn; kHome lists twenty, 0 to 19.
  EXPECT_GE(seen.begin()->first, 0);
  EXPECT_LE(seen.rbegin()->first, 19);
}

// Width over height is 1.78 and 1.33 in the first two rows, which end at the 1.5 that kHome gives,
// and 2.17 and 2.06 in the last two, which end at 0.8. The screen size is set before the scene
// opens so that the controller starts with it.
TEST_F(HomeScene, TitleSkipAndNoticeShrinkOnTallPhones) {
  const struct {
    int w, h;
    float scale;
  } rows[] = {{1920, 1080, 1.5f}, {2048, 1536, 1.5f}, {2436, 1125, 0.8f}, {2960, 1440, 0.8f}};
  for (auto r : rows) {
    t->SetScreenSize(r.w, r.h);
    Open();
    Frames(1);
    for (const char* name : {"Title", "Skip", "Notice"})
      EXPECT_EQ(Find(name)->LocalScale(), Vec3(r.scale)) << name << " " << r.w;
  }
}

// Seconds from the switch tap at which each step of the night sequence is first seen.
TEST_F(HomeScene, SwitchTurnsTheHomeToNightAndLoadsTheLobbyAfterTenAndAHalfSeconds) {
  Open();
  Frames(1);
  Until([&] { return Active("Stage"); }, 3);
  Frames(2);
  auto clipOf = [&](const char* n) { return Clip(std::string("Sounds/Home/") + n); };
  auto heard = [&](const char* n) { return !Playing(clipOf(n)).empty(); };
  auto* black = Find("Black")->GetComponent<AlphaTween>();
  auto* cloud = Find("Cloud0")->GetComponent<UiImage>();

  std::map<std::string, double> at;
  float musicAtStart = -1, musicAtLoad = -1, musicHalfway = -1;
  // Keeps only the first time a step is seen, so a sound or state that lasts many frames is
  // recorded at its start.
  auto note = [&](const std::string& what, bool now, double time) {
    if (now && !at.count(what)) at[what] = time;
  };
  Down(ScreenOf("SwitchOff"));
  Up(ScreenOf("SwitchOff"));
  // Taken after the release, and the loop samples before it advances a frame, so whatever the tap
  // itself set off is noted at 0.
  const double t0 = t->Time();
  bool blackForwardAgain = false, blackWentReverse = false;
  float cloudAlpha = 0, blackDuration = 0;
  bool blackAnimalShown = true;
  // Stops at the first scene load, or after 12 seconds if none comes. The pointers to the cover
  // and cloud belong to the home scene, so they are read only while nothing has loaded; the locals
  // keep their last values for the checks afterwards.
  while (t->Time() - t0 < 12 && loaded.empty()) {
    const double now = t->Time() - t0;
    cloudAlpha = cloud->GetColor().a;
    blackDuration = black->Duration();
    blackAnimalShown = Active("BlackAnimal");
    note("switch sound", heard("switch"), now);
    note("switch flipped", !Active("SwitchOff") && Active("SwitchOn"), now);
    note("jump", Find("Stage")->GetComponent<Animator>()->IsInState("Jump"), now);
    note("jump sound", heard("jump"), now);
    // The night picture starts tinted and transparent, so only the finished change counts, not a
    // half-faded one.
    note("night", !Active("Home1") && Find("Night")->GetComponent<UiImage>()->GetColor() == Color(1, 1, 1, 1), now);
    // Must stand before the next line, which records "music": after that the volume of the first
    // frame with music could no longer be told apart from later ones.
    if (!at.count("music") && Music()) musicAtStart = Music()->GetVolume();
    note("music", Music() != nullptr, now);
    note("music full", Music() && Music()->GetVolume() == 1.0f, now);
    note("stars", Active("Stars"), now);
    note("star0", Find("Star0")->GetComponent<Animator>()->IsInState("Shoot"), now);
    note("star1", Find("Star1")->GetComponent<Animator>()->IsInState("Shoot"), now);
    note("title", Find("Title")->GetComponent<Animator>()->IsInState("DormeloTitle"), now);
    note("title sound", heard("title"), now);
    note("after sound", heard("after"), now);
    // The cover's tween runs forward to close, in reverse to open on the night, then forward again
    // before the lobby. Direction alone can't tell the first closing from the second, so the
    // reverse run has to be seen in between.
    if (at.count("night") && !black->IsForward()) blackWentReverse = true;
    if (blackWentReverse && black->IsForward()) blackForwardAgain = true;
    note("cover again", blackForwardAgain, now);
    if (Music()) musicAtLoad = Music()->GetVolume();
    // The count check has to come first: indexing the map with a missing key would insert a 0, and
    // the step would then pass as already seen. The negative start value lets only one sample
    // through, 0.7 s into the closing.
    if (at.count("cover again") && musicHalfway < 0 && now >= at["cover again"] + 0.7) musicHalfway = musicAtLoad;
    Frames(1);
  }
  const double end = t->Time() - t0;
  ASSERT_EQ(loaded, std::vector<std::string>{"Main"});

  const std::pair<const char*, double> expected[] = {
      {"switch sound", 0}, {"switch flipped", 0}, {"jump", 0.3},        {"jump sound", 0.3}, {"night", 0.8},
      {"music", 0.8},      {"music full", 1.8},   {"stars", 1.8},       {"star0", 2.8},      {"star1", 3.6},
      {"title", 4.6},      {"title sound", 4.6},  {"after sound", 7.6}, {"cover again", 9.1}};
  for (auto& [what, when] : expected) {
    // A step that never happened must stop the test here. Indexing the map below would otherwise
    // create it with time 0, and "switch sound", expected at 0, would pass.
    ASSERT_TRUE(at.count(what)) << what;
    EXPECT_GE(at[what], when - 2.0 / kFps) << what;  // a fade's first step can share the frame of its start
    EXPECT_LE(at[what], when + 4.0 / kFps) << what;
  }
  // The volume rises to full in one second, about 1 / kFps per frame, so the first sample may hold
  // at most two frames of the fade.
  EXPECT_LE(musicAtStart, 2.0f / kFps) << "the music comes in from silence";
  EXPECT_EQ(musicAtLoad, 0.0f) << "and has faded out before the lobby loads";
  EXPECT_GT(musicHalfway, 0.3f) << "fading, not cut, under the closing cover";
  EXPECT_LT(musicHalfway, 0.7f);
  // The cover starts closing at 9.1 s and the load follows 1.5 s later.
  EXPECT_NEAR(end, 10.6, 6.0 / kFps);
  EXPECT_NEAR(cloudAlpha, 1.0f, 1e-4) << "clouds faded in from 0.1";
  // kHome gives this tween 0.3 s, so a duration of 1 shows that the controller slowed it for the
  // night.
  EXPECT_EQ(blackDuration, 1.0f);
  EXPECT_FALSE(blackAnimalShown);
  // The music is faded to zero but its source is still there with the song set, so this can be
  // read even after the load.
  EXPECT_EQ(Music()->GetClip(), Clip("Sounds/Lobby/Dormelo_5"));
}

}  // namespace
}  // namespace bt
