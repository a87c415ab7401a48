#pragma once
#include <cstdint>

#include "platform/audio/Mixer.h"

namespace bt {

// Plays a mixer through SDL's audio callback, which renders on SDL's own thread.
// Without a sound device the game runs silent: Open logs one line and returns false.
// The mixer must outlive the device (Close waits for a running callback to return).
class SdlAudioDevice {
 public:
  explicit SdlAudioDevice(Mixer& mixer);
  SdlAudioDevice(const SdlAudioDevice&) = delete;
  SdlAudioDevice& operator=(const SdlAudioDevice&) = delete;
  ~SdlAudioDevice();

  bool Open();  // true when open (also when it already was)
  void Close();
  bool IsOpen() const { return device_ != 0; }

 private:
  static void Callback(void* self, uint8_t* stream, int len);

  Mixer& mixer_;
  uint32_t device_ = 0;  // SDL_AudioDeviceID
  bool subsystem_ = false;
};

}  // namespace bt
