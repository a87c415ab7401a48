#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>

namespace bt {

// The game's state for one run: the lobby's choice, the scene state, game time, the music table, the persisted
// switches and the class of the screen's shape. Plain object, created on first use; a new engine in the same
// process (Android may start the game twice in one process) starts with a fresh one.
class GameEnvironment {
 public:
  enum class SceneState : int32_t { NONE = 0, LOBBY = 1, MAIN = 2, PLAY = 3 };
  enum class ScreenRatio : int32_t { Default = 0, Pad = 1, IPhoneX = 2, GalaxyNote = 3 };

  // The one instance; the first call creates it and pushes the persisted switches into the sound controller.
  static GameEnvironment& Instance();
  // Tests only: forgets the instance so that the next Instance() builds a fresh one on the current engine.
  static void ResetForTests();

  int32_t selectIndex = 0;
  int32_t selectAnimal = 0;
  SceneState sceneState = SceneState::NONE;
  float timeScale = 1.0f;
  std::array<std::string, 5> PathBGM = {"Sounds/BGM/Dormelo_1", "Sounds/BGM/Dormelo_2", "Sounds/BGM/Dormelo_3",
                                        "Sounds/BGM/Dormelo_4", "Sounds/Lobby/Dormelo_5"};
  int32_t OpenList = 5;

  void Init();

  // Persisted preferences, read from and written to the engine's store on every call.
  int32_t GetSelectBGM() const;
  void SetSelectBGM(int32_t value);
  bool GetIsBGM() const;
  void SetIsBGM(bool value);
  bool GetIsSFX() const;
  void SetIsSFX(bool value);
  bool GetIsCount() const;
  void SetIsCount(bool value);
  // Minutes from the end of the bedtime room's opening to the end of the night; 0 is off. A stored value
  // outside 0..kMaxSleepTimer reads as the default.
  int32_t GetSleepTimer() const;
  void SetSleepTimer(int32_t minutes);
  // The parent's cap on every sound, in percent, on top of the music and effects switches. A stored value
  // outside kMinVolume..100 reads as the default: a cap the settings cannot show must not silence the game.
  int32_t GetVolume() const;
  void SetVolume(int32_t percent);
  // Pushes the volume cap into the mixer; `quiet` silences everything (the night has ended).
  void ApplyVolume(bool quiet = false) const;

  static constexpr int32_t kDefaultSleepTimer = 30;
  static constexpr int32_t kMaxSleepTimer = 180;
  static constexpr int32_t kDefaultVolume = 70;
  static constexpr int32_t kMinVolume = 25;  // the settings' lowest choice

  ScreenRatio GetScreenRatio() const;
  // The long phone screens (IPhoneX and GalaxyNote), where the corner buttons and titles are drawn smaller.
  bool IsTallScreen() const;
  // Engine frame time scaled by timeScale.
  float GetDeltaTime() const;

 private:
  static std::unique_ptr<GameEnvironment>& Slot();
  uint64_t engine_ = 0;  // the Serial of the engine it was made for
};

}  // namespace bt
