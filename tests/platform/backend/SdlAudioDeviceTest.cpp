/*
 * Plays a Mixer through SdlAudioDevice and judges it from outside, by the voice's clock, the open
 * state and the captured log lines. Each test names SDL's audio driver in the environment before
 * Open, because SDL reads that variable when audio starts. The log capture is in place before the
 * device exists, so whatever opening or closing it logs is counted.
 */
#include "platform/backend/SdlAudioDevice.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include "support/LogCapture.h"

#include <chrono>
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
