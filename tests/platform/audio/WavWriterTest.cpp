/*
 * Sends float samples through WavWriter to files in the temp directory and reads them back with
 * AudioClip::LoadWav, then checks failed opens against the captured log. In the round trips the
 * writer's scope ends before the read, and the file is removed before the clip is checked, so a
 * failed read leaves nothing behind.
 */
#include "platform/audio/WavWriter.h"

#include <gtest/gtest.h>

#include "support/LogCapture.h"

#include <string>
#include <vector>

#include "platform/audio/AudioClip.h"
#include "platform/engine/Log.h"

namespace bt {
namespace {

using test::LogCapture;

std::filesystem::path TempWav(const char* name) { return std::filesystem::temp_directory_path() / name; }

TEST(WavWriter, WritesWhatTheReaderReadsBack) {
  const auto path = TempWav("bt_wavwriter_roundtrip.wav");
  const std::vector<float> a = {0.0f, 0.5f, -0.5f, 1.0f};
  // The counts passed to Write are frames, not floats: these 6 floats in 2 channels are 3 frames.
  // 2.0 and -3.0 lie outside the sample range and must come back as 1.0 and -1.0.
  const std::vector<float> b = {-1.0f, 2.0f, -3.0f, 0.25f, 0.125f, -0.125f};
  {
    WavWriter w;
    ASSERT_TRUE(w.Open(path, 22050, 2));
    w.Write(a.data(), 2);
    w.Write(b.data(), 3);
    EXPECT_TRUE(w.Close());
  }
  std::string error;
  auto clip = AudioClip::LoadWav(path, &error);
  std::filesystem::remove(path);
  ASSERT_NE(clip, nullptr) << error;
  EXPECT_EQ(clip->sampleRate, 22050);
  EXPECT_EQ(clip->channels, 2);
  const std::vector<float> want = {0.0f, 0.5f, -0.5f, 1.0f, -1.0f, 1.0f, -1.0f, 0.25f, 0.125f, -0.125f};
  ASSERT_EQ(clip->samples.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(clip->samples[i], want[i], 1.0f / 32767) << i;
}

TEST(WavWriter, PatchesTheHeaderWhenLeftOpen) {
  const auto path = TempWav("bt_wavwriter_unclosed.wav");
  const std::vector<float> mono(1000, 0.5f);
  {
    WavWriter w;
    ASSERT_TRUE(w.Open(path, 44100, 1));
    w.Write(mono.data(), 1000);
  }  // a run that ends without Close still leaves a whole file
  std::string error;
  auto clip = AudioClip::LoadWav(path, &error);
  std::filesystem::remove(path);
  ASSERT_NE(clip, nullptr) << error;
  EXPECT_EQ(clip->Frames(), 1000u);
}

TEST(WavWriter, ReportsFailureOnceAndNeverAsSuccess) {
  LogCapture log;
  // The missing parent folder is what makes Open fail.
  const auto path = std::filesystem::temp_directory_path() / "bt_no_such_dir" / "mix.wav";
  WavWriter w;
  EXPECT_FALSE(w.Open(path, 44100, 2));
  const float frame[2] = {0.1f, 0.2f};
  // Calls after a failed Open must be harmless and add no log lines of their own.
  w.Write(frame, 1);
  w.Write(frame, 1);
  EXPECT_FALSE(w.Close());
  ASSERT_EQ(log.lines.size(), 1u);
  // rfind from position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(log.lines[0].rfind(path.string() + ": ", 0), 0u) << log.lines[0];

  for (auto [rate, channels] : {std::pair{0, 2}, std::pair{44100, 0}, std::pair{44100, 3}}) {
    WavWriter bad;
    EXPECT_FALSE(bad.Open(TempWav("bt_wavwriter_bad.wav"), rate, channels)) << rate << "/" << channels;
    EXPECT_FALSE(std::filesystem::exists(TempWav("bt_wavwriter_bad.wav")));
  }
}

}  // namespace
}  // namespace bt
