#pragma once
#include <atomic>
#include <cstdint>
#include <functional>

#include "platform/audio/Mixer.h"

namespace bt {

// Plays a mixer through SDL's audio callback, which renders on SDL's own thread.
// Without a sound device the game runs silent: Open logs one line and returns false.
// The mixer must outlive the device (Close waits for a running callback to return).
//
// Silence costs nothing: once the mix has been quiet for `sleepAfter` seconds the device is let go (SDL's
// thread would otherwise wake for every buffer, paused or not), and the main thread moves the voices on
// unheard; the next sound opens it again before its first sample is mixed, so it plays whole. The callback
// wakes the main loop with an SDL event when the quiet has lasted long enough, so that a loop asleep in
// SDL_WaitEvent gets to let it go.
class SdlAudioDevice {
 public:
  static constexpr double kSleepAfter = 2.0;

  explicit SdlAudioDevice(Mixer& mixer, double sleepAfter = kSleepAfter);
  SdlAudioDevice(const SdlAudioDevice&) = delete;
  SdlAudioDevice& operator=(const SdlAudioDevice&) = delete;
  ~SdlAudioDevice();

  bool Open();  // true when open (also when it already was, or sleeps through silence)
  void Close();
  bool IsOpen() const { return device_ != 0 || asleep_; }
  // Let go for silence; the next sound opens the device again.
  bool Asleep() const { return asleep_; }
  // The engine's audio step, on the main thread: lets the device go after a quiet while, opens it again for
  // a sound, and moves the voices on by `dt` while it sleeps.
  void Step(float dt);
  // Milliseconds the last wake from silence took (opening the device again); 0 before any.
  double LastWakeMs() const { return lastWakeMs_; }
  // Sees every buffer the device plays, on its thread (tests).
  void SetTap(std::function<void(const float* stereo, int frames)> tap) { tap_ = std::move(tap); }

 private:
  static void Callback(void* self, uint8_t* stream, int len);
  bool OpenDevice();

  Mixer& mixer_;
  const double sleepAfter_;
  uint32_t device_ = 0;  // SDL_AudioDeviceID
  bool subsystem_ = false;
  bool asleep_ = false;
  bool lost_ = false;  // did not open again after a sleep
  double carry_ = 0;   // frames of `dt` not yet advanced while asleep
  double lastWakeMs_ = 0;
  uint32_t wakeEvent_ = 0;  // SDL event type that wakes the main loop; 0: none
  std::atomic<bool> told_{false};
  std::function<void(const float*, int)> tap_;
};

}  // namespace bt
