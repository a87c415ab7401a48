/*
 * Opens SDL's default sound device in the mixer's format and lets SDL's audio thread pull frames
 * from the mixer through a callback. The device handle and the subsystem flag record how far
 * opening got, so closing undoes just that and can be repeated.
 */
#include "platform/backend/SdlAudioDevice.h"

#include <SDL.h>

#include <string>

#include "platform/engine/Log.h"

namespace bt {
namespace {

constexpr int kBufferFrames = 1024;  // about 23 ms at 44.1 kHz: short enough for a tap's click
constexpr int kStereoFrameBytes = 2 * static_cast<int>(sizeof(float));

}  // namespace

SdlAudioDevice::SdlAudioDevice(Mixer& mixer) : mixer_(mixer) {}

SdlAudioDevice::~SdlAudioDevice() { Close(); }

void SdlAudioDevice::Callback(void* self, uint8_t* stream, int len) {
  // SDL counts in bytes and the mixer in frames: 8192 bytes of stereo floats are 1024 frames.
  static_cast<SdlAudioDevice*>(self)->mixer_.Render(reinterpret_cast<float*>(stream), len / kStereoFrameBytes);
}

bool SdlAudioDevice::Open() {
  if (device_ != 0) return true;
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    Log::Write(std::string("audio: no sound device (") + SDL_GetError() + "), playing silently");
    return false;
  }
  subsystem_ = true;
  SDL_AudioSpec want{};
  want.freq = mixer_.SampleRate();
  want.format = AUDIO_F32SYS;
  want.channels = 2;
  want.samples = kBufferFrames;
  want.callback = &SdlAudioDevice::Callback;
  // The callback gets this object's address, so the object must stay in place until the device is
  // closed.
  want.userdata = this;
  SDL_AudioSpec have{};
  // No changes allowed: SDL converts to whatever the hardware wants, so the mixer's format holds.
  device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (device_ == 0) {
    Log::Write(std::string("audio: no sound device (") + SDL_GetError() + "), playing silently");
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    subsystem_ = false;
    return false;
  }
  // SDL opens a device paused; the callback starts running from here on.
  SDL_PauseAudioDevice(device_, 0);
  return true;
}

void SdlAudioDevice::Close() {
  // The device goes first, which ends the callbacks, and only then the subsystem under it.
  if (device_ != 0) {
    SDL_CloseAudioDevice(device_);
    device_ = 0;
  }
  if (subsystem_) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    subsystem_ = false;
  }
}

}  // namespace bt
