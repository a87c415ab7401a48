/*
 * Shows a panel of sixteen link buttons and opens a link only through the parental gate. A press
 * arrives at OpenRow, which registers this object and the row's name with the gate; a right answer
 * sends that name back as a message, which lands in RunRow. The animations run as named tasks
 * beside this, and isOpening refuses a close until the opening has finished.
 */
#include "panels/VorlekAdsController.h"

#include "core/GameEnvironment.h"
#include "core/SoundController.h"
#include "effects/AllTweenPlay.h"
#include "panels/InstantiatePanel.h"
#include "panels/Setting.h"
#include "panels/StoreLink.h"
#include "panels/Vaildation.h"
#include "platform/draw/Camera.h"
#include "platform/engine/Config.h"
#include "platform/engine/Engine.h"
#include "platform/engine/LinkOpener.h"
#include "platform/engine/Log.h"
#include "platform/engine/Schema.h"
#include "platform/fx/ParticleSystem.h"
#include "platform/ui/Canvas.h"

namespace bt {

BT_REGISTER_COMPONENT(VorlekAdsController);

Ref<VorlekAdsController> VorlekAdsController::instance;

// Each name must be spelled exactly as a message registered in Describe, since OpenRow hands it to
// the gate as the event to send back: row 10 registers "Kalcu", and that message calls RunRow(10).
const char* const VorlekAdsController::kRowNames[kRows] = {
    "Vorlek", "Spotka", "Dormelo", "Tintaro", "Pibzo",   "Floobin", "Numari", "Driftel",
    "Gridox", "Vaunto", "Kalcu",   "Lumbrel", "Hueberg", "Tessil",  "Zibble", "Brakko"};

namespace {
// The last three rows draw a problem before opening the gate and make no click.
constexpr int kQuietRows = 13;
}  // namespace

void VorlekAdsController::Describe(Schema<VorlekAdsController>& s) {
  s.Field("tweens", &VorlekAdsController::tweens);
  s.Field("obj_vorlekAds", &VorlekAdsController::obj_vorlekAds);
  s.Field("ts_btn", &VorlekAdsController::ts_btn);
  s.Field("ts_icon", &VorlekAdsController::ts_icon);
  s.Field("ts_text", &VorlekAdsController::ts_text);
  s.Field("btn_close", &VorlekAdsController::btn_close);
  s.Field("sfx_button", &VorlekAdsController::sfx_button);
  s.Message("OpenVorlekAds", &VorlekAdsController::OpenVorlekAds);
  s.Message("CloseVorlekAds", &VorlekAdsController::CloseVorlekAds);
  s.Message("OpenVorlek", &VorlekAdsController::OpenVorlek);
  s.Message("Vorlek", &VorlekAdsController::Vorlek);
  s.Message("OpenSpotka", &VorlekAdsController::OpenSpotka);
  s.Message("Spotka", &VorlekAdsController::Spotka);
  s.Message("OpenDormelo", &VorlekAdsController::OpenDormelo);
  s.Message("Dormelo", &VorlekAdsController::Dormelo);
  s.Message("OpenTintaro", &VorlekAdsController::OpenTintaro);
  s.Message("Tintaro", &VorlekAdsController::Tintaro);
  s.Message("OpenPibzo", &VorlekAdsController::OpenPibzo);
  s.Message("Pibzo", &VorlekAdsController::Pibzo);
  s.Message("OpenFloobin", &VorlekAdsController::OpenFloobin);
  s.Message("Floobin", &VorlekAdsController::Floobin);
  s.Message("OpenNumari", &VorlekAdsController::OpenNumari);
  s.Message("Numari", &VorlekAdsController::Numari);
  s.Message("OpenDriftel", &VorlekAdsController::OpenDriftel);
  s.Message("Driftel", &VorlekAdsController::Driftel);
  s.Message("OpenGridox", &VorlekAdsController::OpenGridox);
  s.Message("Gridox", &VorlekAdsController::Gridox);
  s.Message("OpenVaunto", &VorlekAdsController::OpenVaunto);
  s.Message("Vaunto", &VorlekAdsController::Vaunto);
  s.Message("OpenKalcu", &VorlekAdsController::OpenKalcu);
  s.Message("Kalcu", &VorlekAdsController::Kalcu);
  s.Message("OpenLumbrel", &VorlekAdsController::OpenLumbrel);
  s.Message("Lumbrel", &VorlekAdsController::Lumbrel);
  s.Message("OpenHueberg", &VorlekAdsController::OpenHueberg);
  s.Message("Hueberg", &VorlekAdsController::Hueberg);
  s.Message("OpenTessil", &VorlekAdsController::OpenTessil);
  s.Message("Tessil", &VorlekAdsController::Tessil);
  s.Message("OpenZibble", &VorlekAdsController::OpenZibble);
  s.Message("Zibble", &VorlekAdsController::Zibble);
  s.Message("OpenBrakko", &VorlekAdsController::OpenBrakko);
  s.Message("Brakko", &VorlekAdsController::Brakko);
}

VorlekAdsController* VorlekAdsController::Instance() {
  if (!instance) instance = InstantiatePanel<VorlekAdsController>("UI/Canvas_vorlekAds_android");
  return instance.Get();
}

void VorlekAdsController::Start() {
  if (GameEnvironment::Instance().IsTallScreen() && btn_close) btn_close->SetLocalScale(Vec3(0.8f));
  if (auto* canvas = GameObject()->GetComponent<Canvas>()) canvas->SetWorldCamera(Camera::Main());
  vaildation = Vaildation::Instance();
}

void VorlekAdsController::Update() {
  // Also while the panel is closed; the opening animation refuses it. A gate or the settings panel open
  // over the lobby is the topmost panel and has the key to itself.
  if (!Engine::Get().GetInput().BackDown()) return;
  if (Vaildation::IsOpen() || (Setting::IsOpen() && !IsVorlekAds())) return;
  CloseVorlekAds();
}

Vaildation* VorlekAdsController::Gate() {
  if (!vaildation) vaildation = Vaildation::Instance();
  return vaildation.Get();
}

void VorlekAdsController::Click() {
  if (SoundController* sound = SoundController::Instance()) sound->PlayOneShot(sfx_button, true, 0, 1);
}

void VorlekAdsController::OpenVorlekAds() { StartTask("StartAni", StartAni()); }

void VorlekAdsController::CloseVorlekAds() {
  // A close during the opening would let CloseAni stop RandomTween before StartAni has started it,
  // and the loop would then run on a hidden panel.
  if (isOpening) return;
  Click();
  StartTask("CloseAni", CloseAni());
}

bool VorlekAdsController::IsVorlekAds() const { return obj_vorlekAds && obj_vorlekAds->ActiveSelf(); }

// Brings in the panel, then the text after 0.5 seconds, then the buttons in pairs. Sixteen buttons
// make eight pairs, so isOpening holds for about 0.5 + 0.1 + 0.8 = 1.4 seconds.
FrameTask VorlekAdsController::StartAni() {
  isOpening = true;
  // Scales go to zero before the panel is activated, or text and buttons would show at full size
  // ahead of their tweens.
  if (ts_text) ts_text->GameObject()->SetLocalScale(Vec3(0.0f));
  for (auto& tween : ts_btn)
    if (tween) tween->GameObject()->SetLocalScale(Vec3(0.0f));
  if (tweens) tweens->PlayForward();
  if (obj_vorlekAds) obj_vorlekAds->SetActive(true);
  co_await Seconds(0.5);
  if (ts_text) ts_text->PlayForward();
  co_await Seconds(0.1);
  // Button i grows together with button i + half: of sixteen, 0 goes with 8 and 7 with 15. The
  // list needs an even count, since the last of an odd one gets no PlayForward.
  const size_t half = ts_btn.size() / 2;
  for (size_t i = 0; i < half; ++i) {
    if (ts_btn[i]) ts_btn[i]->PlayForward();
    if (ts_btn[i + half]) ts_btn[i + half]->PlayForward();
    co_await Seconds(0.1);
  }
  StartTask("RandomTween", RandomTween());
  isOpening = false;
}

FrameTask VorlekAdsController::RandomTween() {
  float t = 0;
  float waitTime = 1;
  for (;;) {
    t += Engine::Get().DeltaTime();
    if (t > waitTime) {
      t = 0;
      Random& rng = Engine::Get().Rng();
      waitTime = rng.Range(0.5f, 2.0f);
      if (!ts_icon.empty()) {
        const int k = rng.Range(0, static_cast<int>(ts_icon.size()));
        if (ScaleTween* icon = ts_icon[static_cast<size_t>(k)].Get()) {
          icon->ResetToBeginning();
          icon->PlayForward();
        }
      }
    }
    co_await EndOfFrame();
  }
}

// Undoes the entrance in reverse: text and buttons first, the panel 0.3 seconds later. The object
// stays active for another 0.3 seconds so that the panel's own tween can be seen.
FrameTask VorlekAdsController::CloseAni() {
  StopTask("RandomTween");
  if (ts_text) ts_text->PlayReverse();
  for (auto& tween : ts_btn)
    if (tween) tween->PlayReverse();
  co_await Seconds(0.3);
  if (tweens) tweens->PlayReverse();
  co_await Seconds(0.3);
  // Closing sets the time scale to 1 whatever it was before, and resumes only particle systems
  // that are paused.
  GameEnvironment::Instance().timeScale = 1;
  for (ParticleSystem* particles : Engine::Get().FindObjectsOfType<ParticleSystem>())
    if (particles->IsPaused()) particles->Play(false);
  if (obj_vorlekAds) obj_vorlekAds->SetActive(false);
}

void VorlekAdsController::OpenRow(int row) {
  Vaildation* gate = Gate();
  const bool quiet = row >= kQuietRows;
  // The click comes before the gate check, so these buttons still make a sound when the gate
  // cannot be had, though the row stays shut.
  if (!quiet) Click();
  if (!gate) return;
  if (quiet) gate->SetProblem();
  gate->AnserEvent(GameObject(), kRowNames[row]);
  gate->OpenValidation();
}

// Must run inside the gate's send, because IsSendingSuccess is true only then; a check put off to
// a later task would refuse the row.
void VorlekAdsController::RunRow(int row) {
  const std::string name = kRowNames[row];
  // Every row leaves the game: only a right answer at the gate may open one.
  if (!vaildation || !vaildation->IsSendingSuccess()) {
    Log::Write("cross-promotion: " + name + " not opened: not asked for by the parental gate");
    return;
  }
  std::string reason;
  std::string link;
  // Row 0 is the homepage and reads no title entry here; row 3, for example, looks up
  // "promo.titles.3".
  if (row == 0) link = StoreLink::Homepage(&reason);
  else link = StoreLink::ForPackage(Config::Instance().GetString("promo.titles." + std::to_string(row)), &reason);
  if (link.empty()) {
    Log::Write("cross-promotion: " + name + " not opened: " + reason);
    return;
  }
  LinkOpener::Instance().Open(link);
}

}  // namespace bt
