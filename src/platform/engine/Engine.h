#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "platform/engine/Behaviour.h"
#include "platform/engine/Component.h"
#include "platform/engine/Input.h"
#include "platform/engine/Random.h"
#include "platform/engine/Resources.h"
#include "platform/engine/Scene.h"
#include "platform/engine/SceneObject.h"

namespace bt {

class Prefs;
class PrefsStorage;
class Mixer;
struct Template;

// An argument carried by a message (buttons pass at most one).
using MessageArg = std::variant<std::monostate, int, float, bool, std::string>;

struct EngineOptions {
  int screenWidth = 1920;
  int screenHeight = 1080;
  int targetFrameRate = 60;
  uint64_t seed = 1;
  std::filesystem::path prefsFile;             // empty: the user's data folder
  std::shared_ptr<PrefsStorage> prefsStorage;  // set: preferences live there instead of a file (the browser)
  std::filesystem::path resourceRoot;          // empty: the built store next to the program
  bool headless = true;
};

// The engine: scenes, the frame loop, time, randomness, input, screen, preferences, resources.
//
// Frame order of Step(dt):
//   1. input (queued pointer and back-key events become this frame's state; button clicks are sent)
//   2. first-frame hooks (Start) of behaviours that have not had one
//   3. every-frame hooks (Update)
//   4. due timed waits of frame tasks
//   5. engine systems: tweens, clip animations, animators, particles, video, audio
//   6. drawing (when a renderer is attached and asks to draw this frame)
//   7. end-of-frame waits of frame tasks
//   8. the requested scene load
//   9. destroyed objects are freed (OnDestroy runs here)
class Engine {
 public:
  explicit Engine(EngineOptions options = {});
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // The engine of this process (the most recently constructed one still alive).
  static Engine& Get();
  static Engine* Current();
  // Which engine of the process this is, counting from 1. What the game keeps in statics for its run starts
  // over when this changes: Android may start the game twice in one process.
  uint64_t Serial() const { return serial_; }

  // ---- Scenes and objects
  Scene* ActiveScene() const { return active_; }
  const std::vector<std::unique_ptr<Scene>>& Scenes() const { return scenes_; }
  // Makes an empty scene the active one at once (tests and the start of the program).
  Scene& NewScene(std::string name);
  SceneObject* CreateObject(std::string name, SceneObject* parent = nullptr);
  void Destroy(SceneObject* object);
  void Destroy(Component* component);
  void DontDestroyOnLoad(SceneObject* object);
  // Requests a scene by name; it is loaded at the end of the frame.
  void LoadScene(std::string name);
  // Builds a scene from a file without waiting for the end of the frame (program start, tests).
  bool LoadSceneNow(const std::string& name);
  using SceneLoadedHook = std::function<void(const std::string& name)>;
  void SetSceneLoadedHook(SceneLoadedHook hook) { sceneLoaded_ = std::move(hook); }

  // Active objects only, in all loaded scenes.
  SceneObject* Find(std::string_view name) const;
  SceneObject* FindWithTag(std::string_view tag) const;
  std::vector<SceneObject*> FindAllWithTag(std::string_view tag) const;
  template <class T>
  T* FindObjectOfType(bool includeInactive = false) const {
    for (auto& s : scenes_)
      for (auto& r : s->roots_)
        if (!r->IsDestroyed())
          if (T* t = r->GetComponentInChildren<T>(includeInactive)) return t;
    return nullptr;
  }
  template <class T>
  std::vector<T*> FindObjectsOfType(bool includeInactive = false) const {
    std::vector<T*> out;
    for (auto& s : scenes_)
      for (auto& r : s->roots_)
        if (!r->IsDestroyed()) {
          auto part = r->GetComponentsInChildren<T>(includeInactive);
          out.insert(out.end(), part.begin(), part.end());
        }
    return out;
  }

  // Copies of templates and of live objects. Null when the template is null.
  SceneObject* Instantiate(const Template* tmpl, SceneObject* parent = nullptr);
  SceneObject* Instantiate(const SceneObject* original, SceneObject* parent = nullptr);

  // Sends a message to every behaviour on the object that registered it; false if none did.
  bool SendMessage(SceneObject* target, std::string_view message, const MessageArg& arg = {});
  using MessageHook = std::function<void(SceneObject* target, std::string_view message)>;
  void SetMessageHook(MessageHook hook) { messageHook_ = std::move(hook); }

  // ---- Frame loop
  void Step(float dt);
  float DeltaTime() const { return deltaTime_; }
  double Time() const { return time_; }
  float RealTimeSinceStartup() const;
  void SetRealTimeSource(std::function<double()> src) { realTime_ = std::move(src); }
  int TargetFrameRate() const { return targetFrameRate_; }
  void SetTargetFrameRate(int fps) { targetFrameRate_ = fps; }
  // While nothing is touched, a window presents at most this many frames a second (0: the target rate);
  // a scene where nothing moves fast sets it to save the battery. Headless runs do not use it.
  int CalmFrameRate() const { return calmFrameRate_; }
  void SetCalmFrameRate(int fps) { calmFrameRate_ = fps > 0 ? fps : 0; }
  uint64_t FrameCount() const { return frame_; }
  // Engine seconds from now until the earliest timed wait of a frame task is due (0 when one is due already);
  // infinity when no task waits for time. A window with nothing changing on screen sleeps until then.
  double NextTimerIn() const;
  // Renderers hook in here; it runs in step 6 of the frame.
  void SetDrawHook(std::function<void()> hook) { drawHook_ = std::move(hook); }
  // The UI's pointer handling (button clicks) hooks in here; it runs in step 1, after the input is read.
  void SetInputHook(std::function<void()> hook) { inputHook_ = std::move(hook); }
  const std::function<void()>& InputHook() const { return inputHook_; }

  // ---- Services
  Random& Rng() { return random_; }
  Input& GetInput() { return input_; }
  int ScreenWidth() const { return screenW_; }
  int ScreenHeight() const { return screenH_; }
  void SetScreenSize(int w, int h);
  // Screen pixels per point of the device (a page's CSS pixel, about a finger's 1/48); 0 where unknown (the
  // desktop, headless). Where known, the UI keeps touch targets and panels large enough for a finger.
  void SetPointSize(float screenPixels) { pointSize_ = screenPixels > 0 ? screenPixels : 0; }
  float PointSize() const { return pointSize_; }
  Prefs& GetPrefs();
  Resources& GetResources() { return resources_; }
  // The mixer of every audio source. Headless, the engine renders the mix each frame with the fixed clock and
  // hands it to the audio sink (if any); with a real device the device's thread renders it instead.
  Mixer& GetMixer();
  void SetAudioRealtime(bool realtime) { audioRealtime_ = realtime; }
  using AudioSink = std::function<void(const float* stereo, int frames)>;
  void SetAudioSink(AudioSink sink) { audioSink_ = std::move(sink); }
  // The host's audio step (a device that sleeps through silence), run in step 5 after the mix.
  void SetAudioStep(std::function<void(float dt)> step) { audioStep_ = std::move(step); }
  bool Headless() const { return options_.headless; }
  // Whether the screen is kept lit while the game runs (on by default, as a window keeps it); handed to the
  // host (Platform::KeepScreenOn: the starting state on the first frame, then every change) and to the hook
  // (changes only), which the headless transcript uses.
  void KeepAwake(bool on);
  bool IsKeptAwake() const { return keepAwake_; }
  void SetKeepAwakeHook(std::function<void(bool)> hook) { keepAwakeHook_ = std::move(hook); }

  // Engine use: behaviours and systems register themselves when attached.
  void RegisterComponent(Component* c);
  void NoteTaskOwner(Behaviour* b);
  // Runs Awake (once) and OnEnable, or queues them while a file is being loaded.
  void BecameActive(Component* c);
  void SuspendAwake() { ++awakeSuspended_; }
  void ResumeAwake();

 private:
  friend class SceneObject;
  void DestroyRecursive(SceneObject* o);
  void DestroyComponent(Component* c);
  void FlushDestroyed();
  void Compact();
  void DoSceneLoad();

  EngineOptions options_;
  std::vector<std::unique_ptr<Scene>> scenes_;
  Scene* active_ = nullptr;
  Scene* persistent_ = nullptr;
  std::vector<std::unique_ptr<SceneObject>> graveyard_;
  std::vector<std::unique_ptr<Component>> componentGraveyard_;
  std::vector<Behaviour*> behaviours_;
  std::vector<Behaviour*> taskOwners_;
  std::vector<Component*> systems_[static_cast<int>(TickPhase::Count)];
  std::vector<Component*> pendingAwake_;
  int awakeSuspended_ = 0;
  bool needsCompact_ = false;
  std::string pendingScene_;
  SceneLoadedHook sceneLoaded_;
  MessageHook messageHook_;
  std::function<void()> drawHook_;
  std::function<void()> inputHook_;
  std::function<double()> realTime_;
  std::function<void(bool)> keepAwakeHook_;
  bool keepAwake_ = true;
  bool hostToldAwake_ = false;
  float pointSize_ = 0;

  float deltaTime_ = 0;
  double time_ = 0;
  double fixedRealTime_ = 0;
  uint64_t frame_ = 0;
  unsigned long long phase_ = 1;
  int targetFrameRate_ = 60;
  int calmFrameRate_ = 0;
  Random random_;
  Input input_;
  int screenW_, screenH_;
  std::unique_ptr<Prefs> prefs_;
  std::unique_ptr<Mixer> mixer_;
  bool audioRealtime_ = false;
  AudioSink audioSink_;
  std::function<void(float)> audioStep_;
  std::vector<float> audioBuffer_;
  double audioCarry_ = 0;
  void RenderAudio(float dt);
  Resources resources_;
  Engine* previous_ = nullptr;
  uint64_t serial_ = 0;
};

}  // namespace bt
