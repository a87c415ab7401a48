/*
 * Runs the home scene as a chain of frame tasks. Start readies one random animal, hides the stage
 * and starts VideoPlay, which lifts the cover once the film moves. Update watches the film and
 * calls SkipMovie when it stops, the same way out that the skip message takes. SkipMovie sets
 * movieOver_, which tells VideoPlay to let go of the cover, and starts FilmOut to fade the layers
 * into the day. ClickSwitch starts SwitchEvent, which turns the picture to night and loads "Main".
 */
#include "scenes/HomeController.h"

#include <algorithm>
#include <vector>

#include "animals/AnimationController.h"
#include "core/GameEnvironment.h"
#include "core/SoundController.h"
#include "platform/engine/Engine.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Schema.h"
#include "scenes/MusicFade.h"

namespace bt {

BT_REGISTER_COMPONENT(HomeController);

void HomeController::Describe(Schema<HomeController>& s) {
  s.Field("video", &HomeController::video);
  s.Field("whiteScreen", &HomeController::whiteScreen);
  s.Field("movie", &HomeController::movie);
  s.Field("white", &HomeController::white);
  s.Field("black", &HomeController::black);
  s.Field("black_animal", &HomeController::black_animal);
  s.Field("btn_skip", &HomeController::btn_skip);
  s.Field("obj_home1", &HomeController::obj_home1);
  s.Field("obj_switch", &HomeController::obj_switch);
  s.Field("animal", &HomeController::animal);
  s.Field("copyright", &HomeController::copyright);
  s.Field("night", &HomeController::night);
  s.Field("title", &HomeController::title);
  s.Field("stars", &HomeController::stars);
  s.Field("clouds", &HomeController::clouds);
  s.Field("shootingstar", &HomeController::shootingstar);
  s.Field("sfx_clip", &HomeController::sfx_clip);
  s.Message("SkipMovie", &HomeController::SkipMovie);
  s.Message("ClickSwitch", &HomeController::ClickSwitch);
}

// An unset reference is skipped, so a scene may leave objects out without breaking the sequence.
static void SetObjectActive(const Ref<SceneObject>& o, bool on) {
  if (o) o->SetActive(on);
}

void HomeController::Start() {
  Engine& engine = Engine::Get();
  engine.SetTargetFrameRate(60);

  if (GameEnvironment::Instance().IsTallScreen()) {
    if (title) title->GameObject()->SetLocalScale(Vec3(0.8f));
    if (btn_skip) btn_skip->SetLocalScale(Vec3(0.8f));
    if (copyright) copyright->SetLocalScale(Vec3(0.8f));
  }

  if (obj_switch.size() > 0) SetObjectActive(obj_switch[0], true);
  if (obj_switch.size() > 1) SetObjectActive(obj_switch[1], false);

  ani_core = animal ? animal->GameObject()->GetComponent<AnimationListController>() : nullptr;

  // The remainder keeps the id within 0 to 19: a draw of 4567 picks 7. If the roster has no object
  // for it, the rest of Start still runs.
  const int id = engine.Rng().Range(0, 9999) % 20;
  if (ani_core)
    if (SceneObject* obj = ani_core->GetAnimationObject(id)) {
      obj->SetActive(true);
      obj->SetLocalScale(Vec3(200.0f));
      obj->SetLocalPosition(Vec3(0, 0, 0));
      if (auto* character = obj->GetComponent<AnimationController>()) {
        character->SetLayerOther(11);
        character->Init();
      }
    }

  // The stage stays hidden while the film plays.
  if (animal) animal->GameObject()->SetActive(false);

  SetObjectActive(movie, true);
  SetObjectActive(white, true);
  if (black) black->GameObject()->SetActive(true);
  SetObjectActive(btn_skip, true);
  SetObjectActive(copyright, false);

  StartTask(VideoPlay());
}

// Holds the cover until playback reaches 0.1 s, so the film is under way before it shows. With no
// video, or one that does not advance, the wait ends only through SkipMovie.
FrameTask HomeController::VideoPlay() {
  if (video) video->Play();
  bool begun = false;
  while (!begun) {
    if (movieOver_) co_return;  // SkipMovie took the cover away already
    if (video && video->Time() >= static_cast<double>(0.1f)) begun = true;
    co_await EndOfFrame();
  }
  // The cover, dark as the splash before it, lifts off the film rather than leaving it in one frame.
  UiImage* cover = whiteScreen ? whiteScreen->GetComponent<UiImage>() : nullptr;
  // The fade scales the cover's own starting alpha: one that starts at 0.8 is at 0.4 halfway.
  // Without an image the loop is skipped and the cover goes in one step.
  const float alpha = cover ? cover->GetColor().a : 0;
  for (float t = 0; cover && t < 1;) {
    t = std::min(t + Engine::Get().DeltaTime() / kCoverLiftSeconds, 1.0f);
    // Tested again after each wait, because after SkipMovie the FilmOut task fades this same cover
    // and two tasks would write its alpha.
    if (movieOver_) co_return;
    Color c = cover->GetColor();
    c.a = alpha * (1 - t);
    cover->SetColor(c);
    co_await EndOfFrame();
  }
  // A skip can still arrive during the loop's last wait; the cover is then FilmOut's to hide.
  if (!movieOver_) SetObjectActive(whiteScreen, false);
}

// isMovie remembers that the film was seen playing, so the frames before playback begins are not
// taken for its end. IsPlaying is also false during a pause, which therefore ends the film too.
void HomeController::Update() {
  if (!video) return;
  if (video->IsPlaying()) isMovie = true;
  else if (isMovie) SkipMovie();
}

// The skip message and the film's own end both lead here; movieOver_ lets just the first through,
// so FilmOut starts once.
void HomeController::SkipMovie() {
  if (movieOver_) return;
  isMovie = false;
  if (video) video->Stop();  // the film's image keeps its last picture for the fade
  movieOver_ = true;
  SetObjectActive(btn_skip, false);
  SetObjectActive(copyright, true);
  if (animal) animal->GameObject()->SetActive(true);
  StartTask(FilmOut());
}

// The night of the film's end, or wherever it was skipped, eases into the bright day under it: the film,
// its dark plate and any cover still up fade out together.
FrameTask HomeController::FilmOut() {
  std::vector<UiImage*> layers;
  for (const Ref<SceneObject>* o : {&white, &movie, &whiteScreen})
    if (*o && (*o)->ActiveSelf())
      if (auto* image = (*o)->GetComponent<UiImage>()) {
        // The fading layers give up touches at once, so they do not block the day scene for the
        // 1.2 s they take to vanish.
        image->SetRaycastTarget(false);
        layers.push_back(image);
      }
  // A film image that never got its first picture would fade as a plain white square.
  if (movie)
    if (auto* image = movie->GetComponent<UiImage>(); image && !image->GetSprite()) SetObjectActive(movie, false);
  // Starting alphas are kept per layer because a skip can catch the cover partly lifted: from 0.5
  // it passes 0.25 at half time instead of jumping back to full.
  std::vector<float> alpha;
  for (UiImage* image : layers) alpha.push_back(image->GetColor().a);
  for (float t = 0; t < 1;) {
    t = std::min(t + Engine::Get().DeltaTime() / kFilmOutSeconds, 1.0f);
    for (size_t i = 0; i < layers.size(); ++i) {
      Color c = layers[i]->GetColor();
      c.a = alpha[i] * (1 - t);
      layers[i]->SetColor(c);
    }
    co_await EndOfFrame();
  }
  SetObjectActive(whiteScreen, false);
  SetObjectActive(movie, false);
  SetObjectActive(white, false);
}

void HomeController::ClickSwitch() { StartTask(SwitchEvent()); }

void HomeController::PlayClip(size_t i) const {
  if (i >= sfx_clip.size() || !sfx_clip[i]) return;
  if (SoundController* sc = SoundController::Instance()) sc->PlayOneShot(sfx_clip[i], true, 0, 1);
}

// The waits add up to 9.6 s, plus about 1 s for the awaited music fade, before the lobby loads.
FrameTask HomeController::SwitchEvent() {
  Engine& engine = Engine::Get();
  PlayClip(2);
  if (obj_switch.size() > 0) SetObjectActive(obj_switch[0], false);
  if (obj_switch.size() > 1) SetObjectActive(obj_switch[1], true);
  if (black) black->PlayForward();
  if (black_animal) black_animal->PlayForward();
  co_await Seconds(0.3);

  if (animal) animal->Play("Jump");
  PlayClip(0);
  co_await Seconds(0.5);

  SetObjectActive(obj_home1, false);
  if (night) night->SetColor(Color(1, 1, 1, 1));
  for (auto& cloud : clouds)
    if (cloud) {
      Color c = cloud->GetColor();
      c.a = 0.1f;
      cloud->SetColor(c);
    }
  if (black_animal) black_animal->GameObject()->SetActive(false);
  if (black) {
    // This duration also holds for the closing run at the end, which so fits into its 1.5 s wait.
    black->SetDuration(1.0f);
    black->PlayReverse();
  }

  SoundController* sc = SoundController::Instance();
  auto bgm = engine.GetResources().Load<AudioClip>(GameEnvironment::Instance().PathBGM[4]);
  if (sc) {
    sc->PlayBGM(bgm);
    // The song starts silent because FadeMusic raises the volume from 0.
    sc->SetBGMVolum(0);
  }

  co_await FadeMusic(true);

  SetObjectActive(stars, true);
  for (auto& cloud : clouds)
    if (cloud)
      if (auto* tween = cloud->GameObject()->GetComponent<AlphaTween>()) tween->PlayForward();
  co_await Seconds(1);

  if (shootingstar.size() > 0 && shootingstar[0]) shootingstar[0]->SetTrigger("IsStart");
  co_await Seconds(0.8);

  if (shootingstar.size() > 1 && shootingstar[1]) shootingstar[1]->SetTrigger("IsStart");
  co_await Seconds(1);

  if (title) title->Play("DormeloTitle");
  PlayClip(1);
  co_await Seconds(3);

  PlayClip(3);
  co_await Seconds(1.5);

  // The song fades out under the closing cover rather than being cut by the lobby.
  if (black) black->PlayForward();
  // Started rather than awaited, so the fade runs beside the cover. At speed 1/1.4 it takes about
  // 1.4 s and is done before the 1.5 s wait ends.
  StartTask(FadeMusic(false, 1.0f / kSongOutSeconds));
  co_await Seconds(1.5);

  engine.LoadScene("Main");
}

}  // namespace bt
