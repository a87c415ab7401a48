// The shipped game, headless, through one whole night with a one-minute sleep timer: what is heard and seen
// after the end, from the recorded mix and the screenshots.
#include <gtest/gtest.h>

#include <cmath>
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

}  // namespace
}  // namespace bt
