// The shipped game, headless, through one whole night with a one-minute sleep timer: what is heard and seen
// after the end, from the recorded mix and the screenshots.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <unistd.h>
#include <sstream>
#include <string>
#include <vector>

#include "platform/audio/AudioClip.h"
#include "platform/draw/Png.h"
#include "platform/engine/Prefs.h"

namespace bt {
namespace {

namespace fs = std::filesystem;

double Dbfs(const AudioClip& clip, double from, double to) {
  const size_t ch = static_cast<size_t>(clip.channels);
  const size_t a = static_cast<size_t>(from * clip.sampleRate) * ch;
  const size_t b = std::min(clip.samples.size(), static_cast<size_t>(to * clip.sampleRate) * ch);
  double sum = 0;
  for (size_t i = a; i < b; ++i) sum += double(clip.samples[i]) * clip.samples[i];
  const double rms = b > a ? std::sqrt(sum / double(b - a)) : 0;
  return rms > 0 ? 20 * std::log10(rms) : -200;
}

double MeanLuma(const fs::path& png) {
  auto image = LoadPng(png, nullptr);
  if (!image) return -1;
  double sum = 0;
  for (int y = 0; y < image->height; ++y)
    for (int x = 0; x < image->width; ++x) {
      const uint32_t p = image->At(x, y);
      sum += 0.299 * Image::R(p) + 0.587 * Image::G(p) + 0.114 * Image::B(p);
    }
  return sum / (double(image->width) * image->height);
}

// The game time of the transcript line that contains `part`, or -1.
double TimeOf(const std::vector<std::string>& lines, const std::string& part) {
  for (const auto& l : lines)
    if (l.find(part) != std::string::npos) return std::stod(l.substr(1));
  return -1;
}

// Mean and brightest luma of a part of a screenshot (the whole of it by default); -1 when it cannot be read.
struct Light {
  double mean = -1, brightest = -1;
};
Light LightOf(const fs::path& png, int x0 = 0, int y0 = 0, int w = -1, int h = -1) {
  auto image = LoadPng(png, nullptr);
  if (!image) return {};
  if (w < 0) w = image->width - x0;
  if (h < 0) h = image->height - y0;
  Light out{0, 0};
  for (int y = y0; y < y0 + h && y < image->height; ++y)
    for (int x = x0; x < x0 + w && x < image->width; ++x) {
      const uint32_t p = image->At(x, y);
      const double l = 0.299 * Image::R(p) + 0.587 * Image::G(p) + 0.114 * Image::B(p);
      out.mean += l;
      out.brightest = std::max(out.brightest, l);
    }
  out.mean /= double(w) * h;
  return out;
}

// The largest step between neighbouring samples of the left channel between two moments.
double LargestStep(const AudioClip& clip, double from, double to) {
  const size_t ch = static_cast<size_t>(clip.channels);
  const size_t a = static_cast<size_t>(from * clip.sampleRate), b = static_cast<size_t>(to * clip.sampleRate);
  double step = 0;
  for (size_t k = a + 1; k < b && k * ch < clip.samples.size(); ++k)
    step = std::max(step, double(std::fabs(clip.samples[k * ch] - clip.samples[(k - 1) * ch])));
  return step;
}

// Runs the built game headless on `script` (30 frames a second) in a fresh folder; the transcript's lines, or
// nothing with a failure.
struct GameRun {
  fs::path dir;
  std::vector<std::string> lines;
};
GameRun RunGame(const std::string& name, const std::string& script, const std::string& options, int sleepTimer) {
  GameRun run;
  // The program as ctest starts it: in a build for another processor, the emulator running it.
  const fs::path bin = BEDTIME_PROGRAM;
  const fs::path res = fs::path(BEDTIME_BINARY_DIR) / "res";
  run.dir = fs::temp_directory_path() / ("bedtime-" + name + "-" + std::to_string(::getpid()));
  fs::remove_all(run.dir);
  fs::create_directories(run.dir);
  Prefs(run.dir / "prefs.txt").SetInt("SLEEPTIMER", sleepTimer);
  std::ofstream(run.dir / "script.txt") << script;
  const std::string cmd = "ASAN_OPTIONS=detect_leaks=0 BEDTIME_RES='" + res.string() + "' '" + bin.string() +
                          "' --fps 30 " + options + " --script '" + (run.dir / "script.txt").string() +
                          "' --screenshots '" + run.dir.string() + "' --prefs '" + (run.dir / "prefs.txt").string() +
                          "' --audio-out '" + (run.dir / "mix.wav").string() + "' > '" +
                          (run.dir / "transcript.txt").string() + "' 2>&1";
  EXPECT_EQ(std::system(cmd.c_str()), 0) << std::ifstream(run.dir / "transcript.txt").rdbuf();
  std::ifstream in(run.dir / "transcript.txt");
  for (std::string l; std::getline(in, l);) run.lines.push_back(l);
  return run;
}

bool BuiltGame() {
  return fs::exists(BEDTIME_PROGRAM) && fs::exists(fs::path(BEDTIME_BINARY_DIR) / "res" / "Scenes" / "Play.json");
}

constexpr const char* kToTheLobby = R"(until scene Home timeout 10
wait 1.5
tap-object SkipButton
wait 1.5
tap-object SwitchOff
until scene Main timeout 20
wait 3
)";

TEST(HeadlessNight, TheTimerEndsTheNightDarkAndQuiet) {
  const fs::path bin = BEDTIME_PROGRAM;
  const fs::path res = fs::path(BEDTIME_BINARY_DIR) / "res";
  if (!fs::exists(bin) || !fs::exists(res / "Scenes" / "Play.json")) GTEST_SKIP() << "no built game";
  const fs::path dir = fs::temp_directory_path() / ("bedtime-night-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  Prefs(dir / "prefs.txt").SetInt("SLEEPTIMER", 1);
  std::ofstream(dir / "night.txt") << R"(until scene Home timeout 10
tap-object SkipButton
wait 1.5
tap-object SwitchOff
until scene Main timeout 20
wait 3
tap-object PlayButton
until scene Play timeout 10
# The opening, then the song plays for the timer's minute.
wait 35
screenshot awake
wait 30
# The night ends: a minute of fading.
wait 62
screenshot dark
# A tap in the dark.
tap 960 700
wait 3
screenshot tapped
quit
)";
  const std::string cmd = "ASAN_OPTIONS=detect_leaks=0 BEDTIME_RES='" + res.string() + "' '" + bin.string() +
                          "' --fps 30 --script '" + (dir / "night.txt").string() + "' --screenshots '" + dir.string() +
                          "' --prefs '" + (dir / "prefs.txt").string() + "' --audio-out '" +
                          (dir / "night.wav").string() + "' > '" + (dir / "transcript.txt").string() + "' 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << std::ifstream(dir / "transcript.txt").rdbuf();

  std::vector<std::string> lines;
  {
    std::ifstream in(dir / "transcript.txt");
    for (std::string l; std::getline(in, l);) lines.push_back(l);
  }
  const double play = TimeOf(lines, "scene loaded: Play");
  const double dark = TimeOf(lines, "screenshot dark");
  const double maySleep = TimeOf(lines, "screen: may sleep");
  ASSERT_GT(play, 0);
  ASSERT_GT(dark, 0);
  // The opening takes about 5 s, the timer 60 s, the fade 60 s.
  EXPECT_NEAR(maySleep - play, 125, 1) << "the screen is let go once the night is over";
  const double ending = play + 65;
  for (const auto& l : lines)
    if (l.find("] ad: ") != std::string::npos) { EXPECT_LT(std::stod(l.substr(1)), ending) << l; }

  std::string error;
  auto wav = AudioClip::LoadWav(dir / "night.wav", &error);
  ASSERT_TRUE(wav) << error;
  EXPECT_GT(Dbfs(*wav, play + 20, play + 30), -45) << "the song is heard before the end";
  EXPECT_LE(Dbfs(*wav, maySleep, wav->Frames() / double(wav->sampleRate)), -60) << "and nothing after it, tap included";

  const double awake = MeanLuma(dir / "awake.png");
  EXPECT_GT(awake, 8) << "the room is lit before the end";
  for (const char* shot : {"dark.png", "tapped.png"}) {
    SCOPED_TRACE(shot);
    const double luma = MeanLuma(dir / shot);
    EXPECT_GE(luma, 0);
    EXPECT_LE(luma, 8);
  }
  if (!HasFailure()) fs::remove_all(dir);
}

// A night as a parent sees it, on a small screen (a phone's 640x360): the banner fades when the animal falls asleep,
// the room is dark after the end with the home button only a faint shape and a touch's sparkles as faint, one
// stray tap on that button brings back neither the lobby, the music nor the screen, a tap on the sign it then
// shows across the screen does, and no interstitial is shown to a child who has fallen asleep.
TEST(HeadlessNight, AfterSleepNothingBrightensTheRoomByAccident) {
  if (!BuiltGame()) GTEST_SKIP() << "no built game";
  std::string script = std::string(kToTheLobby) + "tap-object PlayButton\nuntil scene Play timeout 10\nwait 49\n";
  for (int i = 0; i < 130; ++i) script += "screenshot b" + std::to_string(i) + "\nwait 0.1\n";
  // The timer's minute ends 65 s into the room, its fade a minute later.
  script += R"(wait 68
screenshot dark
tap 320 230
wait 0.1
screenshot touch0
wait 0.1
screenshot touch1
wait 0.1
screenshot touch2
wait 1
tap-object MenuButton
wait 7.5
screenshot onetap
tap-object MenuButton
wait 1
tap-object MenuConfirm
until scene Main timeout 10
wait 2
screenshot lobby
quit
)";
  const GameRun run = RunGame("calm-night", script, "--screen 640x360", 1);
  const double play = TimeOf(run.lines, "scene loaded: Play");
  const double oneTap = TimeOf(run.lines, "screenshot: " + (run.dir / "dark.png").string());
  const double lobby = TimeOf(run.lines, "screenshot: " + (run.dir / "lobby.png").string());
  ASSERT_GT(play, 0);
  ASSERT_GT(oneTap, play);
  ASSERT_GT(lobby, oneTap) << "the second, deliberate tap leads to the lobby";

  // The banner's band (the top 24 pixels of its 32) falls from its light to the room's over at least half a second.
  std::vector<double> band;
  for (int i = 0; i < 130; ++i)
    band.push_back(LightOf(run.dir / ("b" + std::to_string(i) + ".png"), 0, 0, 640, 24).mean);
  const double high = band.front(), low = band.back();
  ASSERT_GT(high - low, 60) << "the banner was up before the animal slept and away after";
  int from = -1, to = -1;
  for (int i = 0; i < 130; ++i) {
    if (from < 0 && band[i] < high - 0.1 * (high - low)) from = i;
    if (to < 0 && band[i] <= low + 0.1 * (high - low)) to = i;
  }
  EXPECT_GE((to - from) * 0.1, 0.5) << "from frame " << from << " to " << to;

  // After the end: nothing on screen brighter than a faint shape, before and after one stray tap on the home
  // button, nor in the sparkles of a touch in the dark.
  for (const char* shot : {"dark.png", "touch0.png", "touch1.png", "touch2.png", "onetap.png"}) {
    SCOPED_TRACE(shot);
    const Light light = LightOf(run.dir / shot);
    EXPECT_GE(light.brightest, 0);
    EXPECT_LE(light.brightest, 40);
  }
  std::string error;
  auto wav = AudioClip::LoadWav(run.dir / "mix.wav", &error);
  ASSERT_TRUE(wav) << error;
  EXPECT_LE(Dbfs(*wav, oneTap + 0.5, oneTap + 7.5), -60) << "one tap brings no music back";
  for (const auto& l : run.lines) {
    const double t = std::stod(l.substr(1));
    if (t > oneTap && t < oneTap + 7.5) {
      EXPECT_EQ(l.find("scene loaded"), std::string::npos) << l;
      EXPECT_EQ(l.find("screen: kept awake"), std::string::npos) << l;
    }
    // The interstitial had loaded in the lobby; none opens once the child has been in the room.
    if (t > play) { EXPECT_EQ(l.find("ad: opened"), std::string::npos) << l; }
  }
  EXPECT_GT(TimeOf(run.lines, "ad: loaded ca-app-pub-0000000000000000/0000000002"), 0);
  EXPECT_GT(LightOf(run.dir / "lobby.png").mean, 40) << "the lobby is lit again";
  if (!HasFailure()) fs::remove_all(run.dir);
}

// The start of an evening, on a small screen: from the dark splash to the film without a brighter frame in
// between and without a jump in light; at the switch the song comes in under the switch's sounds without a
// step; on the way to the lobby the home's song fades out rather than being cut.
TEST(HeadlessEvening, FromTheSplashToTheLobbyWithoutAFlashOrAClick) {
  if (!BuiltGame()) GTEST_SKIP() << "no built game";
  std::string script = "wait 3.9\n";
  for (int i = 0; i < 24; ++i) script += "screenshot f" + std::to_string(i) + "\nwait 0.0333\n";
  script += std::string(kToTheLobby) + "quit\n";
  const GameRun run = RunGame("calm-start", script, "--screen 960x540", 30);
  const double home = TimeOf(run.lines, "scene loaded: Home");
  const double sw = TimeOf(run.lines, "message: Home.ClickSwitch");
  const double lobby = TimeOf(run.lines, "scene loaded: Main");
  ASSERT_GT(home, 3.9);
  ASSERT_GT(sw, home);
  ASSERT_GT(lobby, sw);

  // The film shows its first frame 0.1 s into the home scene; until then nothing is brighter than the splash.
  double splash = 0, largestRise = 0, last = -1;
  int homeFrames = 0;
  for (int i = 0; i < 24; ++i) {
    const std::string name = "f" + std::to_string(i) + ".png";
    const double t = TimeOf(run.lines, "screenshot: " + (run.dir / name).string());
    const double luma = LightOf(run.dir / name).mean;
    ASSERT_GE(luma, 0) << name;
    if (t < home) splash = std::max(splash, luma);
    else if (t < home + 0.1) {
      ++homeFrames;
      EXPECT_LE(luma, splash + 1) << name << " at " << t;
    }
    if (last >= 0) largestRise = std::max(largestRise, luma - last);
    last = luma;
  }
  EXPECT_GT(homeFrames, 0);
  EXPECT_GT(last, splash + 60) << "the day scene is reached";
  EXPECT_LE(largestRise, 40) << "a soft fade, not a flash";

  std::string error;
  auto wav = AudioClip::LoadWav(run.dir / "mix.wav", &error);
  ASSERT_TRUE(wav) << error;
  // The song starts 0.8 s after the switch, while the switch's sounds play. No step there is larger than the
  // song's own (heard alone 2 to 4.4 s after the switch) or the sounds' own just before the song.
  const double song = LargestStep(*wav, sw + 2.0, sw + 4.4);
  const double sounds = LargestStep(*wav, sw + 0.7, sw + 0.76);
  ASSERT_GT(song, 0);
  EXPECT_LE(LargestStep(*wav, sw + 0.76, sw + 1.2), std::max(song, sounds) * 1.05)
      << "the song's own " << song << ", the sounds' own " << sounds;
  // The home's song fades out under the closing cover: half way down 0.7 s before the lobby, silent at the end.
  const double full = Dbfs(*wav, lobby - 1.6, lobby - 1.5), half = Dbfs(*wav, lobby - 0.75, lobby - 0.65);
  EXPECT_GT(full, -45) << "the song is heard before the fade";
  EXPECT_LT(half, full - 3);
  EXPECT_GT(half, full - 15);
  EXPECT_LE(Dbfs(*wav, lobby - 0.1, lobby), -60);
  if (!HasFailure()) fs::remove_all(run.dir);
}

// Every frame of an evening where the light changes, on a small screen: the splash, the film played to its end
// and its fade into the day, the switch to the lobby (its banner fading in), the lobby to the bedtime room and
// back. No frame is more than a soft step brighter than the one before.
TEST(HeadlessEvening, EveryChangeOfLightEasesFrameByFrame) {
  if (!BuiltGame()) GTEST_SKIP() << "no built game";
  // Stretches of frames shot one by one (from, to, in seconds of the evening) and the taps between them.
  const struct {
    double from, to;
    const char* then;
  } parts[] = {{3.8, 10.0, "tap-object SwitchOff"},
               {19.9, 22.5, "drag 240 90 120 90 0.3"},
               {27.0, 27.0, "tap-object PlayButton"},
               {27.2, 34.0, nullptr},
               {89.8, 90.0, "tap-object MenuButton"},
               {91.0, 91.0, "tap-object MenuConfirm"},
               {91.2, 97.0, nullptr}};
  std::string script;
  double t = 0;
  int shots = 0;
  std::vector<int> starts;  // the first frame of each stretch: no step is taken from the stretch before
  for (const auto& p : parts) {
    if (p.from > t) script += "wait " + std::to_string(p.from - t) + "\n";
    t = p.from;
    starts.push_back(shots);
    for (; t < p.to - 1e-6; t += 1.0 / 30) script += "screenshot f" + std::to_string(shots++) + "\nwait 0.033333\n";
    if (p.then) script += std::string(p.then) + "\n";
  }
  script += "quit\n";
  const GameRun run = RunGame("calm-light", script, "--screen 320x180", 30);
  ASSERT_GT(TimeOf(run.lines, "scene loaded: Play"), 0);
  ASSERT_GT(TimeOf(run.lines, "message: Play.ConfirmMenu"), 0) << "back to the lobby by the sign";
  // The whole frame, the test banner's fade in and out included.
  double last = -1, largestRise = 0, brightest = 0;
  int at = -1;
  for (int i = 0; i < shots; ++i) {
    const double luma = LightOf(run.dir / ("f" + std::to_string(i) + ".png")).mean;
    ASSERT_GE(luma, 0) << i;
    if (std::find(starts.begin(), starts.end(), i) != starts.end()) last = -1;
    if (last >= 0 && luma - last > largestRise) {
      largestRise = luma - last;
      at = i;
    }
    brightest = std::max(brightest, luma);
    last = luma;
  }
  EXPECT_GT(brightest, 150) << "the bright day was reached";
  EXPECT_LE(largestRise, 12) << "at frame " << at;
  if (!HasFailure()) fs::remove_all(run.dir);
}

// The film on the screens of phones and tablets from 4:3 to 21:9: what lies beside the film is never
// brighter than the film's own edge (the shape a phone really has, 2436x1125, at full size).
TEST(HeadlessEvening, NothingBesideTheFilmIsBrighterThanItsEdge) {
  if (!BuiltGame()) GTEST_SKIP() << "no built game";
  for (const char* screen : {"2436x1125", "1260x540", "1024x768", "960x540"}) {
    SCOPED_TRACE(screen);
    const GameRun run =
        RunGame(std::string("calm-film-") + screen,
                "until scene Home timeout 10\nwait 1\nscreenshot film0\nwait 2.5\nscreenshot film1\nquit\n",
                std::string("--screen ") + screen, 30);
    int w = 0, h = 0;
    std::sscanf(screen, "%dx%d", &w, &h);
    // The film is 16:9 and fits the screen's height; on a wider screen the rest is beside it. The skip button
    // stands in the top fifth.
    const int filmW = std::min(w, h * 16 / 9), side = (w - filmW) / 2, top = h / 5;
    for (const char* shot : {"film0.png", "film1.png"}) {
      SCOPED_TRACE(shot);
      const Light film = LightOf(run.dir / shot, side, 0, filmW, h);
      ASSERT_GE(film.mean, 0);
      EXPECT_GT(film.mean, 20) << "the film shows";
      if (side < 3) continue;
      const Light edge = LightOf(run.dir / shot, side + 1, top, 2, h - top);
      for (int x0 : {0, w - side + 2})
        EXPECT_LE(LightOf(run.dir / shot, x0, top, side - 2, h - top).brightest, edge.brightest);
    }
    if (!HasFailure()) fs::remove_all(run.dir);
  }
}

}  // namespace
}  // namespace bt
