#include "platform/backend/SdlAudioDevice.h"

#include <SDL.h>

#include <string>

#include "platform/engine/Log.h"

namespace bt {
namespace {

constexpr int kBufferFrames = 1024;  // about 23 ms at 44.1 kHz: short enough for a tap's click
constexpr int kStereoFrameBytes = 2 * static_cast<int>(sizeof(float));

}  // namespace

SdlAudioDevice::SdlAudioDevice(Mixer& mixer, double sleepAfter) : mixer_(mixer), sleepAfter_(sleepAfter) {}

SdlAudioDevice::~SdlAudioDevice() { Close(); }

void SdlAudioDevice::Callback(void* self, uint8_t* stream, int len) {
  auto& d = *static_cast<SdlAudioDevice*>(self);
  const int frames = len / kStereoFrameBytes;
  d.mixer_.Render(reinterpret_cast<float*>(stream), frames);
  if (d.tap_) d.tap_(reinterpret_cast<const float*>(stream), frames);
  // Once per quiet while: the main loop may be asleep waiting for an event, and must get to let the device go.
  if (d.mixer_.QuietSeconds() < d.sleepAfter_) d.told_ = false;
  else if (!d.told_.exchange(true) && d.wakeEvent_ != 0) {
    SDL_Event e{};
    e.type = d.wakeEvent_;
    SDL_PushEvent(&e);
  }
}

bool SdlAudioDevice::OpenDevice() {
  SDL_AudioSpec want{};
  want.freq = mixer_.SampleRate();
  want.format = AUDIO_F32SYS;
  want.channels = 2;
  want.samples = kBufferFrames;
  want.callback = &SdlAudioDevice::Callback;
  want.userdata = this;
  SDL_AudioSpec have{};
  told_ = false;
  // No changes allowed: SDL converts to whatever the hardware wants, so the mixer's format holds.
  device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (device_ == 0) return false;
  SDL_PauseAudioDevice(device_, 0);
  return true;
}

bool SdlAudioDevice::Open() {
  if (IsOpen()) return true;
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    Log::Write(std::string("audio: no sound device (") + SDL_GetError() + "), playing silently");
    return false;
  }
  subsystem_ = true;
  if (wakeEvent_ == 0 && SDL_WasInit(SDL_INIT_EVENTS)) {
    const Uint32 type = SDL_RegisterEvents(1);
    if (type != static_cast<Uint32>(-1)) wakeEvent_ = type;
  }
  if (!OpenDevice()) {
    Log::Write(std::string("audio: no sound device (") + SDL_GetError() + "), playing silently");
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    subsystem_ = false;
    return false;
  }
  return true;
}

void SdlAudioDevice::Step(float dt) {
  if (device_ != 0) {
    // Only silence is let go: nothing sounds, and nothing has for a while (the output is exactly zero).
    if (mixer_.QuietSeconds() >= sleepAfter_ && !mixer_.Audible()) {
      SDL_CloseAudioDevice(device_);
      device_ = 0;
      asleep_ = true;
      carry_ = 0;
    }
    return;
  }
  if (!asleep_) return;
  if (!lost_ && mixer_.Audible()) {
    // Before the voice is moved on: its first sample is the first the device plays.
    const Uint64 t0 = SDL_GetPerformanceCounter();
    if (OpenDevice()) {
      asleep_ = false;
      lastWakeMs_ = static_cast<double>(SDL_GetPerformanceCounter() - t0) * 1000.0 /
                    static_cast<double>(SDL_GetPerformanceFrequency());
      return;
    }
    // The device went away while it slept: play on silently, as without one.
    Log::Write(std::string("audio: the sound device did not come back (") + SDL_GetError() + "), playing silently");
    lost_ = true;
  }
  carry_ += static_cast<double>(dt) * mixer_.SampleRate();
  const int frames = static_cast<int>(carry_);
  carry_ -= frames;
  if (frames > 0) mixer_.Advance(frames);
}

void SdlAudioDevice::Close() {
  if (device_ != 0) {
    SDL_CloseAudioDevice(device_);
    device_ = 0;
  }
  asleep_ = lost_ = false;
  if (subsystem_) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    subsystem_ = false;
  }
}

}  // namespace bt
