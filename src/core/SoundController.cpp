/*
 * Plays sounds on AudioSources copied from a template object under the controller, and finds them
 * again by searching its children instead of keeping a list. A source counts as music when its
 * object is named BGM, otherwise as an effect. With its switch off a sound is still started, at
 * volume 0, so switching on makes it audible partway through. One-shots, timed loops and fades are
 * ended by tasks that hold a Ref, because the source may be destroyed while they wait.
 */
#include "core/SoundController.h"

#include <algorithm>

#include "core/GameEnvironment.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Schema.h"

namespace bt {

BT_REGISTER_COMPONENT(SoundController);

Ref<SoundController> SoundController::_instance;

void SoundController::Describe(Schema<SoundController>& s) {
  s.Field("asObject", &SoundController::asObject);
  s.Field("masterVolum", &SoundController::masterVolum);
  s.Message("StopBGM", &SoundController::StopBGM);
  s.Message("SetBGMVolum", &SoundController::SetBGMVolum);
  s.Message("SetSFXVolum", &SoundController::SetSFXVolum);
  s.Message("MasterVolumController", &SoundController::MasterVolumController);
  s.Message("AllStop", &SoundController::AllStop);
  s.Message("AllPlay", &SoundController::AllPlay);
  s.Message("BGMOnOff", &SoundController::BGMOnOff);
  s.Message("SFXOnOff", &SoundController::SFXOnOff);
}

// Looks for a controller already in the scene before building one, so a placed one keeps its own
// template and volume. A built one survives scene loads and gets an empty source, "AS", as its
// template. Null when there is no engine.
SoundController* SoundController::Instance() {
  if (_instance) return _instance.Get();
  Engine* engine = Engine::Current();
  if (!engine) return nullptr;
  if (auto* found = engine->FindObjectOfType<SoundController>()) {
    _instance = found;
    return found;
  }
  SceneObject* root = engine->CreateObject("SoundController");
  engine->DontDestroyOnLoad(root);
  auto* controller = root->AddComponent<SoundController>();
  _instance = controller;
  SceneObject* as = engine->CreateObject("AS", root);
  as->AddComponent<AudioSource>();
  controller->asObject = as;
  return controller;
}

std::vector<AudioSource*> SoundController::Sources() const {
  if (!GameObject()) return {};
  return GameObject()->GetComponentsInChildren<AudioSource>();
}

// The name is the only mark of music, and PlayBGM sets it. Renaming such an object would hand it
// to the effects switch and hide it from StopBGM.
bool SoundController::IsMusic(const AudioSource* source) { return source->GameObject()->name == "BGM"; }

// Null when the template is gone, so callers check before use. The copy is activated in case the
// template is kept inactive.
AudioSource* SoundController::MakeSource() {
  if (!asObject || !GameObject()) return nullptr;
  SceneObject* copy = Engine::Get().Instantiate(asObject.Get(), GameObject());
  if (!copy) return nullptr;
  copy->SetActive(true);
  return copy->GetComponent<AudioSource>();
}

AudioSource* SoundController::FirstWithClip(const Clip& clip) const {
  for (AudioSource* s : Sources())
    if (s->GetClip() && s->GetClip() == clip) return s;
  return nullptr;
}

void SoundController::PlayOneShot(const Clip& clip, bool isOverlap, float t, float _v) {
  if (!clip) return;
  const bool sfx = GameEnvironment::Instance().GetIsSFX();
  if (isOverlap) {
    // Sounds struck on top of each other (a child mashing the screen) come in quieter, each more than the
    // last: the mix stays clear of its ceiling and of the hold under the music instead of being pressed to them.
    float stacked = 1;
    // Counted before the new source exists, so a sound does not quieten itself. With two effects
    // younger than kStackSeconds playing, the new one gets kStackGain twice.
    for (AudioSource* s : Sources())
      if (!IsMusic(s) && s->IsPlaying() && s->GetTime() < kStackSeconds) stacked *= kStackGain;
    AudioSource* source = MakeSource();
    if (!source) return;
    source->SetClip(clip);
    source->SetVolume(sfx ? _v * masterVolum * stacked : 0.0f);
    source->Play();
    StartTask(DestroyAudioSource(source, t));
    return;
  }
  bool matched = false;
  // Without overlap, the sources already holding the clip restart from the beginning, at the plain
  // master volume; t and _v play no part here.
  for (AudioSource* s : Sources()) {
    if (!s->GetClip() || s->GetClip() != clip) continue;
    matched = true;
    s->SetTime(0);
    s->SetVolume(sfx ? masterVolum : 0.0f);
    s->Play();
  }
  // This call has to take the overlap branch, so it depends on isOverlap defaulting to true;
  // otherwise it would call itself without end.
  if (!matched) PlayOneShot(clip);
}

FrameTask SoundController::DestroyAudioSource(Ref<AudioSource> _as, float t) {
  float timer = 0;
  for (;;) {
    if (!_as || !_as->IsPlaying()) {
      if (_as) Engine::Get().Destroy(_as->GameObject());
      co_return;
    }
    timer += Engine::Get().DeltaTime();
    // A t of 0 sets no limit and the sound plays out. After a timed destroy the loop goes round
    // once more and ends on the empty Ref.
    if (_as && t != 0 && timer > t) Engine::Get().Destroy(_as->GameObject());
    co_await EndOfFrame();
  }
}

void SoundController::PlayLoop(const Clip& clip, float t) {
  if (!clip) return;
  AudioSource* source = MakeSource();
  if (!source) return;
  source->SetClip(clip);
  source->SetLoop(true);
  source->Play();
  source->SetVolume(GameEnvironment::Instance().GetIsSFX() ? masterVolum : 0.0f);
  // With t at 0 or below the loop runs until something such as StopSFX destroys it.
  if (t > 0) StartTask(DestroyAudioSourceIsTime(source->GameObject(), t));
}

FrameTask SoundController::DestroyAudioSourceIsTime(Ref<SceneObject> obj, float t) {
  co_await Seconds(t);
  // StopSFX may have removed the loop before its time was up, hence the check.
  if (obj) Engine::Get().Destroy(obj.Get());
}

void SoundController::PlayBGM(const Clip& clip) {
  // A track already held by a source is not started twice. A different track is left running, so
  // changing music needs StopBGM first.
  if (!clip || IsPlay(clip)) return;
  AudioSource* source = MakeSource();
  if (!source) return;
  source->GameObject()->name = "BGM";
  source->SetClip(clip);
  source->SetLoop(true);
  source->Play();
  source->SetVolume(GameEnvironment::Instance().GetIsBGM() ? masterVolum : 0.0f);
}

void SoundController::StopBGM() {
  // Sources() returns a list of its own, so destroying objects does not disturb the loop.
  for (AudioSource* s : Sources())
    if (IsMusic(s)) Engine::Get().Destroy(s->GameObject());
}

void SoundController::SetBGMVolum(float _f) {
  // Leaving early keeps switched-off music at 0, which a new level would otherwise make audible.
  if (!GameEnvironment::Instance().GetIsBGM()) return;
  for (AudioSource* s : Sources())
    if (IsMusic(s)) s->SetVolume(masterVolum * _f);
}

void SoundController::SetSFXVolum(float _f) {
  if (!GameEnvironment::Instance().GetIsSFX()) return;
  for (AudioSource* s : Sources())
    if (!IsMusic(s)) s->SetVolume(masterVolum * _f);
}

void SoundController::StopSFX(const Clip& clip, float t) {
  if (!clip) return;
  AudioSource* source = FirstWithClip(clip);
  if (!source) return;
  if (t > 0) StartTask(FadeOutAudioSources(source, t));
  else Engine::Get().Destroy(source->GameObject());
}

FrameTask SoundController::FadeOutAudioSources(Ref<AudioSource> _as, float _t) {
  float timer = 0;
  const float startVolume = _as ? _as->GetVolume() : 0.0f;
  for (;;) {
    if (timer >= _t) {
      if (_as) Engine::Get().Destroy(_as->GameObject());
      co_return;
    }
    timer += Engine::Get().DeltaTime();
    // The start volume already carries the master volume; applying it again would jump the level down.
    if (_as && GameEnvironment::Instance().GetIsSFX())
      _as->SetVolume(std::max(0.0f, startVolume * ((_t - timer) / _t)));
    co_await EndOfFrame();
  }
}

void SoundController::VolumController(const Clip& clip, float f) {
  if (!clip) return;
  if (AudioSource* s = FirstWithClip(clip)) s->SetVolume(masterVolum * f);
}

// Only stores the value, limited to 0 to 2. Sources already playing keep their level until a later
// call sets it.
void SoundController::MasterVolumController(float f) { masterVolum = std::clamp(f, 0.0f, 2.0f); }

void SoundController::SpeedController(const Clip& clip, float f) {
  if (!clip) return;
  if (AudioSource* s = FirstWithClip(clip)) s->SetPitch(f);
}

void SoundController::AllStop() {
  // A one-shot stopped here is destroyed by its waiting task at the next step, so a later AllPlay
  // no longer finds it, while music and loops stay and can restart.
  for (AudioSource* s : Sources()) s->Stop();
}

void SoundController::AllPlay() {
  for (AudioSource* s : Sources()) {
    if (!s->GetClip()) continue;
    s->SetTime(0);
    s->Play();
  }
}

void SoundController::BGMOnOff(bool _isOn) {
  // Switching on sets the plain master volume, so a factor given earlier through SetBGMVolum is
  // lost.
  for (AudioSource* s : Sources())
    if (IsMusic(s)) s->SetVolume(_isOn ? masterVolum : 0.0f);
}

void SoundController::SFXOnOff(bool _isOn) {
  for (AudioSource* s : Sources())
    if (!IsMusic(s)) s->SetVolume(_isOn ? masterVolum : 0.0f);
}

// True while a source holds the clip, whether or not it is sounding.
bool SoundController::IsPlay(const Clip& _clip) const { return _clip && FirstWithClip(_clip) != nullptr; }

}  // namespace bt
