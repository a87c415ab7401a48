#include "platform/backend/SdlAudioDevice.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include "support/LogCapture.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <mutex>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/engine/Log.h"

namespace bt {
namespace {

using test::LogCapture;

// Sets an environment variable for one scope.
struct Env {
  std::string name, old;
  // Tells an unset variable from an empty one, so the destructor can put back either.
  bool had;
  Env(const char* n, const char* value) : name(n) {
    const char* o = std::getenv(n);
    had = o != nullptr;
    // Copied before setenv, which may invalidate the storage getenv points into.
    if (had) old = o;
    setenv(n, value, 1);
  }
  ~Env() {
    if (had) setenv(name.c_str(), old.c_str(), 1);
    else unsetenv(name.c_str());
  }
};

std::shared_ptr<const AudioClip> Tone() {
  auto c = std::make_shared<AudioClip>();
  c->samples.assign(44100, 0.1f);
  return c;
}

TEST(SdlAudioDevice, DummyDriverPlaysTheMixerOrFailsQuietly) {
  Env driver("SDL_AUDIODRIVER", "dummy");
  LogCapture log;
  Mixer mixer;
  const auto v = mixer.CreateVoice();
  mixer.SetClip(v, Tone());
  // Looping keeps the voice running however late the callback starts.
  mixer.SetLoop(v, true);
  mixer.Play(v);
  SdlAudioDevice device(mixer);
  if (!device.Open()) {
    EXPECT_EQ(log.lines.size(), 1u);
    EXPECT_FALSE(device.IsOpen());
    return;
  }
  EXPECT_TRUE(device.Open()) << "opening twice is harmless";
  // The callback runs on SDL's thread; wait for it to move the voice on.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (mixer.GetTime(v) == 0.0f && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_GT(mixer.GetTime(v), 0.0f);
  device.Close();
  EXPECT_FALSE(device.IsOpen());
  device.Close();
  EXPECT_TRUE(log.lines.empty());
}

// After a silent while the device is let go (its thread stops waking) and the main thread moves the voices
// on unheard; the next sound opens it again before it is mixed, and plays whole from its first sample.
TEST(SdlAudioDevice, LetsGoInSilenceAndTheNextSoundPlaysWhole) {
  Env driver("SDL_AUDIODRIVER", "dummy");
  LogCapture log;
  Mixer mixer;
  const auto hum = mixer.CreateVoice();  // music turned off: it plays on, at volume 0
  mixer.SetClip(hum, Tone());
  mixer.SetLoop(hum, true);
  mixer.SetVolume(hum, 0);
  mixer.Play(hum);
  SdlAudioDevice device(mixer, 0.1);
  std::mutex m;
  std::vector<float> heard;
  std::atomic<long long> buffers{0};
  device.SetTap([&](const float* stereo, int frames) {
    std::lock_guard lock(m);
    heard.insert(heard.end(), stereo, stereo + 2 * frames);
    ++buffers;
  });
  if (!device.Open()) GTEST_SKIP() << "no dummy audio driver";
  auto until = [](auto done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done() && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return done();
  };
  ASSERT_TRUE(until([&] {
    device.Step(0.002f);
    return device.Asleep();
  })) << "silence lets the device go";
  EXPECT_TRUE(device.IsOpen()) << "asleep is still open to the game";
  const long long slept = buffers;
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
  EXPECT_EQ(buffers, slept) << "no buffers while asleep";
  const float humAt = mixer.GetTime(hum);
  device.Step(0.5f);
  EXPECT_NEAR(mixer.GetTime(hum), std::fmod(humAt + 0.5f, 1.0f), 1e-3) << "the silent voice moved on unheard";
  EXPECT_TRUE(device.Asleep());

  // A sound whose every sample differs: the device comes back for it, and it is heard from its first sample.
  auto clip = std::make_shared<AudioClip>();
  for (int i = 0; i < 300; ++i) clip->samples.push_back(0.001f * static_cast<float>(i + 1));
  const auto tap = mixer.CreateVoice();
  mixer.SetClip(tap, clip);
  mixer.Play(tap);
  size_t from = 0;
  {
    std::lock_guard lock(m);
    from = heard.size();
  }
  device.Step(1.0f / 60);
  EXPECT_FALSE(device.Asleep());
  EXPECT_GT(device.LastWakeMs(), 0);
  RecordProperty("wakeMs", std::to_string(device.LastWakeMs()));  // for the figures (--gtest_output=xml)
  EXPECT_NEAR(mixer.GetTime(tap), 0, 1e-6) << "not moved on before the device plays it";
  ASSERT_TRUE(until([&] { return !mixer.IsPlaying(tap); })) << "the sound played";
  std::lock_guard lock(m);
  size_t first = from;
  while (first < heard.size() && heard[first] == 0.0f) first += 2;
  ASSERT_LE(first + 2 * 300, heard.size());
  for (int i = 0; i < 300; ++i) ASSERT_FLOAT_EQ(heard[first + 2 * i], clip->samples[i]) << "sample " << i;
  EXPECT_EQ(heard[first + 600], 0.0f) << "and then silence";
  EXPECT_TRUE(log.lines.empty());
}

TEST(SdlAudioDevice, NoDeviceLogsOneLineAndStaysClosed) {
  if (SDL_WasInit(SDL_INIT_AUDIO)) GTEST_SKIP() << "audio is already up with another driver";
  Env driver("SDL_AUDIODRIVER", "no-such-driver");
  LogCapture log;
  Mixer mixer;
  {
    SdlAudioDevice device(mixer);
    EXPECT_FALSE(device.Open());
    EXPECT_FALSE(device.IsOpen());
  }
  // Checked after the device is gone, so a line from its destructor would count too.
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_NE(log.lines[0].find("audio"), std::string::npos) << log.lines[0];
  std::vector<float> buf(64);
  mixer.Render(buf.data(), 32);  // the headless path still works
}

}  // namespace
}  // namespace bt
