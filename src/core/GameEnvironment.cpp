/*
 * Keeps the run's single state object and reads the saved settings from the engine's preference
 * store on each call, so no cached copy can go stale. The sound setters write the store first and
 * then push the result on: the two switches to SoundController, the volume cap to the mixer.
 * Creating the instance makes the same pushes once through Init. The rest sorts the screen's shape
 * into a class by its rounded side ratio and scales frame time.
 */
#include "core/GameEnvironment.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "core/SoundController.h"
#include "platform/audio/Mixer.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Prefs.h"

namespace bt {

namespace {
// Renaming a key loses what players have saved under it: the getters would then fall back to their
// defaults.
constexpr const char* kBgmKey = "BGM";
constexpr const char* kSfxKey = "SFX";
constexpr const char* kCountKey = "COUNT";
constexpr const char* kBgmIndexKey = "BGMINDEX";
constexpr const char* kSleepTimerKey = "SLEEPTIMER";
constexpr const char* kVolumeKey = "VOLUME";

Prefs& Store() { return Engine::Get().GetPrefs(); }

// Half-to-even at two decimals on value * 100, independent of the floating-point rounding mode.
double RoundTwoDecimalsHalfEven(double value) {
  const double scaled = value * 100.0;
  double whole = std::floor(scaled);
  const double frac = scaled - whole;
  // An exact half goes to the even neighbour: 1.125 scales to 112.5 and gives 1.12, while 1.375
  // scales to 137.5 and gives 1.38.
  if (frac > 0.5 || (frac == 0.5 && std::fmod(whole, 2.0) != 0.0)) whole += 1.0;
  return whole / 100.0;
}
}  // namespace

std::unique_ptr<GameEnvironment>& GameEnvironment::Slot() {
  static std::unique_ptr<GameEnvironment> instance;
  return instance;
}

GameEnvironment& GameEnvironment::Instance() {
  auto& slot = Slot();
  const uint64_t engine = Engine::Get().Serial();
  // An instance made for an earlier engine is destroyed here, so a reference from Instance() must
  // not be kept across engines.
  if (slot && slot->engine_ != engine) slot.reset();
  if (!slot) {
    // Stored before Init so that whatever Init reaches sees this same object.
    slot = std::make_unique<GameEnvironment>();
    // Set before Init as well: with a serial that did not match, a nested Instance() call would
    // discard the object being initialised.
    slot->engine_ = engine;
    slot->Init();
  }
  return *slot;
}

void GameEnvironment::ResetForTests() { Slot().reset(); }

void GameEnvironment::Init() {
  SoundController::Instance()->BGMOnOff(GetIsBGM());
  SoundController::Instance()->SFXOnOff(GetIsSFX());
  ApplyVolume();
}

int32_t GameEnvironment::GetSelectBGM() const {
  // Only an edited store holds an index outside the table; take the nearest track.
  return std::clamp(Store().GetInt(kBgmIndexKey, 0), 0, 4);
}

void GameEnvironment::SetSelectBGM(int32_t value) { Store().SetInt(kBgmIndexKey, std::clamp(value, 0, 4)); }

bool GameEnvironment::GetIsBGM() const { return Store().GetInt(kBgmKey, 1) == 1; }

void GameEnvironment::SetIsBGM(bool value) {
  Store().SetInt(kBgmKey, value ? 1 : 0);
  SoundController::Instance()->BGMOnOff(GetIsBGM());
}

bool GameEnvironment::GetIsSFX() const { return Store().GetInt(kSfxKey, 1) == 1; }

void GameEnvironment::SetIsSFX(bool value) {
  Store().SetInt(kSfxKey, value ? 1 : 0);
  SoundController::Instance()->SFXOnOff(GetIsSFX());
}

bool GameEnvironment::GetIsCount() const { return Store().GetInt(kCountKey, 1) == 1; }

void GameEnvironment::SetIsCount(bool value) { Store().SetInt(kCountKey, value ? 1 : 0); }

int32_t GameEnvironment::GetSleepTimer() const {
  const int v = Store().GetInt(kSleepTimerKey, kDefaultSleepTimer);
  return v >= 0 && v <= kMaxSleepTimer ? v : kDefaultSleepTimer;
}

void GameEnvironment::SetSleepTimer(int32_t minutes) {
  // The setter clamps where the getter falls back: 200 passed in is stored as 180, but 200 found
  // in the store reads as 30.
  Store().SetInt(kSleepTimerKey, std::clamp(minutes, 0, kMaxSleepTimer));
}

int32_t GameEnvironment::GetVolume() const {
  const int v = Store().GetInt(kVolumeKey, kDefaultVolume);
  return v >= kMinVolume && v <= 100 ? v : kDefaultVolume;
}

void GameEnvironment::SetVolume(int32_t percent) {
  Store().SetInt(kVolumeKey, std::clamp(percent, kMinVolume, 100));
  ApplyVolume();
}

void GameEnvironment::ApplyVolume(bool quiet) const {
  // A cap of 70 gives a gain of 0.7. Quiet is not remembered, so the next plain call, SetVolume's
  // included, brings the sound back.
  Engine::Get().GetMixer().SetMasterGain(quiet ? 0.0f : static_cast<float>(GetVolume()) / 100.0f);
}

GameEnvironment::ScreenRatio GameEnvironment::GetScreenRatio() const {
  int longer = Engine::Get().ScreenWidth();
  int shorter = Engine::Get().ScreenHeight();
  if (longer < shorter) std::swap(longer, shorter);
  const float ratio = static_cast<float>(longer) / static_cast<float>(shorter);
  const float rounded = static_cast<float>(RoundTwoDecimalsHalfEven(static_cast<double>(ratio)));

  static constexpr std::pair<float, ScreenRatio> kClasses[] = {
      {1.6f, ScreenRatio::Default},  {1.78f, ScreenRatio::Default}, {1.67f, ScreenRatio::Pad},
      {1.5f, ScreenRatio::Pad},      {1.33f, ScreenRatio::Pad},     {2.06f, ScreenRatio::GalaxyNote},
      {2.16f, ScreenRatio::IPhoneX}, {2.17f, ScreenRatio::IPhoneX}, {1.25f, ScreenRatio::Pad},
  };
  // Exact comparison works because both sides are two-decimal numbers rounded to float. 1920 x
  // 1080 gives 1.7778, rounded to 1.78, so Default; 2436 x 1125 gives 2.1653, rounded to 2.17, so
  // IPhoneX. A ratio that misses the table by a hundredth is Default.
  for (const auto& [value, cls] : kClasses)
    if (rounded == value) return cls;
  return ScreenRatio::Default;
}

bool GameEnvironment::IsTallScreen() const {
  const ScreenRatio ratio = GetScreenRatio();
  return ratio == ScreenRatio::IPhoneX || ratio == ScreenRatio::GalaxyNote;
}

// IEnumeratorTimer adds this up, so at a timeScale of 0.5 a wait of 2 takes 4 seconds of engine
// time, and at 0 it does not advance.
float GameEnvironment::GetDeltaTime() const { return Engine::Get().DeltaTime() * timeScale; }

}  // namespace bt
