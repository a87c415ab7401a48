// The score synthesiser of the asset build. Its sources join the test binary only when the asset build
// is configured (BEDTIME_AUDIO_TESTS).
#ifdef BEDTIME_AUDIO_TESTS

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "Score.h"
#include "ToolError.h"
#include "Synth.h"
#include "WavFile.h"

namespace bt::synth {
namespace {

// Measures the samples after conversion to 16 bits, so rounding in that step counts too. The
// values are widened to int, where the size of -32768 fits as well.
int PcmPeak(const std::vector<float>& samples) {
  int peak = 0;
  for (short s : WavFile::ToPcm16(samples)) peak = std::max(peak, std::abs(static_cast<int>(s)));
  return peak;
}

// Every instrument at once in full chords, the loudest thing a score can ask for.
std::string DenseScore(const std::string& settings) {
  // The settings come first because the score format wants them before the first pass.
  return settings +
         "\nreverb 0.5\necho 0.5 0.6\n"
         "phrase chords\n  f C4+E4+G4+C5:h\nend\n"
         "pass\n  chords musicbox vol 2\n  chords celesta vol 2\n  chords harp vol 2\n"
         "  chords pad vol 2\n  chords flute vol 2\n  chords breath vol 2\n";
}

// The last row sets no level and so checks the default of -14. A level of -12 dB gives 10^(-12/20)
// * 32767, rounded to 8231, and the peak must be 8231 or 8230: loud enough to use the level, yet
// not one step over it.
TEST(AudioSynth, PeakSitsAtTheScoresLevelNeverAbove) {
  const struct {
    std::string settings;
    double level;
  } rows[] = {{"level -12\nloop", -12}, {"level -12", -12}, {"", -14}};
  for (const auto& row : rows) {
    const std::vector<float> samples = Synth::Render(Score::Parse(DenseScore(row.settings), "dense.score"));
    const int ceiling = static_cast<int>(std::lround(std::pow(10.0, row.level / 20) * 32767));
    EXPECT_LE(PcmPeak(samples), ceiling) << row.settings;
    EXPECT_GE(PcmPeak(samples), ceiling - 1) << row.settings;
  }
}

// Covers from up to but not including to; the caller keeps to within the samples.
float Peak(const std::vector<float>& s, size_t from, size_t to) {
  float peak = 0;
  for (size_t i = from; i < to; ++i) peak = std::max(peak, std::fabs(s[i]));
  return peak;
}

// A pad chord starts on the last beat and is still sounding (and echoing) when the loop comes round.
// One cycle of the loop must be the same music played on and on: the third time round of a long
// render, up to the small turn that starts the loop on a zero crossing.
TEST(AudioSynth, LoopIsOneSteadyCycleStartingAtAZeroCrossing) {
  // A beat lasts half a second at tempo 120. Both phrases fill four beats: the pad chord comes
  // after three beats of rest, while the bell sounds on the first beat.
  const std::string settings = "tempo 120\nreverb 0.4\necho 1 0.4\n";
  const std::string music =
      "phrase late\n  r:h. C4+E4+G4:q\nend\n"
      "phrase bell\n  C5:q r:h.\nend\n";
  const std::string voices = "  late pad\n  bell musicbox\n";
  // The two scores differ in just two things: this one is a loop with a single pass, the other a
  // one-shot that plays the pass four times.
  const std::vector<float> loop =
      Synth::Render(Score::Parse(settings + "loop\n" + music + "pass\n" + voices, "seam.score"));
  const std::vector<float> played = Synth::Render(Score::Parse(settings + music + "pass 4\n" + voices, "on.score"));

  const size_t n = 2 * Synth::kSampleRate;  // 4 beats at 120, nothing added
  // The loop may start up to 20 ms later in the cycle than the long render's third round.
  const size_t maxTurn = Synth::kSampleRate / 50;
  ASSERT_EQ(loop.size(), n);
  // The comparison below reads up to sample 3 * n + maxTurn - 1, so a shorter render must stop the
  // test here.
  ASSERT_GE(played.size(), 3 * n + maxTurn);
  // Each render is brought to its level by its own peak, so the long one is scaled to the loop
  // before samples are compared.
  const float scale = Peak(loop, 0, n) / Peak(played, 2 * n, 3 * n);

  size_t turn = 0;
  double best = 1e30;
  // Finds the turn by trying each shift and summing the differences over the first 4000 samples;
  // the smallest sum wins. The full cycle is then checked at that one shift.
  for (size_t k = 0; k <= maxTurn; ++k) {
    double diff = 0;
    for (size_t i = 0; i < 4000; ++i) diff += std::fabs(loop[i] - scale * played[2 * n + k + i]);
    if (diff < best) {
      best = diff;
      turn = k;
    }
  }
  // The largest single difference counts, not the average, so a short click at the seam cannot
  // hide among good samples.
  float worst = 0;
  for (size_t i = 0; i < n; ++i) worst = std::max(worst, std::fabs(loop[i] - scale * played[2 * n + turn + i]));
  EXPECT_LT(worst, 0.01f * Peak(loop, 0, n)) << "turned by " << turn;
  // The loop must start within 2% of its peak from zero, and the step from its last sample back to
  // the first must stay under 5%, or the wrap could be heard.
  EXPECT_LT(std::fabs(loop[0]), Peak(loop, 0, n) / 50);
  EXPECT_LT(std::fabs(loop[0] - loop[n - 1]), Peak(loop, 0, n) / 20);
}

TEST(AudioSynth, BrokenScoreNamesFileLineAndReason) {
  const std::string ok = "phrase a\n  C4\nend\n";
  const struct {
    std::string text;
    std::string want;
  } rows[] = {
      {"tempo 72\npass\n  tune musicbox\n", "bad.score:3: no phrase named 'tune'"},
      {"phrase a\n  C4:q H4\nend\npass\n  a musicbox\n", "bad.score:2: 'H4' is not a note"},
      {"phrase a\n  C4:x\nend\n", "bad.score:2: 'C4:x': unknown length"},
      {"level -6\n" + ok, "bad.score:1: 'level' must be between -60 and -12"},
      {"tempo fast\n", "bad.score:1: expected a number after 'tempo'"},
      {"\n# a song\nphrase a\n  C4\n", "bad.score:3: phrase 'a' has no 'end'"},
      {ok + "pass\n  a piano\n", "bad.score:5: unknown instrument 'piano'"},
      {ok + "pass\n  a pad sideways 3\n", "bad.score:5: unknown voice option 'sideways'"},
      {ok + "pass\n  a pad vol\n", "bad.score:5: 'vol' needs a number"},
      {ok + "pass\npass\n  a pad\n", "bad.score:4: pass has no voices"},
      {ok, "bad.score:3: nothing to play"},
      {"phrase a\n  C8\nend\npass\n  a pad up 12\n", "bad.score:5: this voice goes beyond C1..C8"},
      {"loop\nlength 1\n" + ok + "pass\n  a pad\n", "bad.score:2: 'length' cuts a one-shot"},
      {ok + "pass\n  a pad\ntempo 60\n", "bad.score:6: 'tempo' must come before the first pass"},
      {"phrase a\n  C4+E4>G4\nend\n", "bad.score:2: 'C4+E4>G4': a slide joins two single notes"},
  };
  for (const auto& row : rows) {
    try {
      Score::Parse(row.text, "bad.score");
      ADD_FAILURE() << "accepted: " << row.text;
    } catch (const ToolError& e) {
      // Compares just the start of the message, so the reason may go on after the wanted text.
      EXPECT_EQ(std::string(e.what()).substr(0, row.want.size()), row.want) << e.what();
      EXPECT_EQ(std::string(e.what()).find('\n'), std::string::npos);
    }
  }
  EXPECT_THROW(Score::Load("/nonexistent/song.score"), ToolError);
}

TEST(AudioSynth, ShippedScoresFitTheirUse) {
  const std::filesystem::path scores = std::filesystem::path(BEDTIME_SOURCE_DIR) / "assets/audio/scores";
  // The songs are only parsed; their length comes from the score, which spares the test five long
  // renders.
  for (int i = 1; i <= 5; ++i) {
    const std::string name = "Dormelo_" + std::to_string(i);
    const Score song = Score::Load((scores / (name + ".score")).string());
    EXPECT_TRUE(song.loop) << name;
    EXPECT_GE(song.LengthSeconds(), 60.0) << name;
    EXPECT_LE(song.LengthSeconds(), 80.0) << name << " (every second is memory in the game)";
  }
  // Takes in whatever lies in the folder, so a new effect is checked without a change here. If the
  // folder is missing, the iterator throws and the test fails.
  for (const auto& entry : std::filesystem::directory_iterator(scores / "sfx")) {
    const Score effect = Score::Load(entry.path().string());
    const std::vector<float> samples = Synth::Render(effect);
    EXPECT_FALSE(effect.loop) << entry.path();
    EXPECT_LT(samples.size(), 2u * Synth::kSampleRate) << entry.path();
    EXPECT_EQ(samples.back(), 0.0f) << entry.path() << " ends in a fade";
  }
}

}  // namespace
}  // namespace bt::synth

#endif  // BEDTIME_AUDIO_TESTS
