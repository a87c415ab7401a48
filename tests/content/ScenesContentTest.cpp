// The splash, home and lobby scenes and the lobby's panels as the asset build ships them.
#ifdef BEDTIME_ANIMAL_TESTS

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "ads/FakeAdSdk.h"
#include "animals/AnimationListController.h"
#include "core/GameEnvironment.h"
#include "core/SpriteManager.h"
#include "effects/ClickParticle.h"
#include "panels/Setting.h"
#include "panels/ShopController.h"
#include "panels/Vaildation.h"
#include "panels/VorlekAdsController.h"
#include "platform/ads/AdOverlay.h"
#include "platform/anim/AlphaTween.h"
#include "platform/anim/Animator.h"
#include "platform/anim/AnimatorController.h"
#include "platform/anim/ScaleTween.h"
#include "platform/anim/Tweener.h"
#include "platform/draw/Camera.h"
#include "platform/engine/Scene.h"
#include "platform/engine/Template.h"
#include "platform/engine/SceneObject.h"
#include "platform/fx/ParticleSystem.h"
#include "platform/draw/DrawCollector.h"
#include "platform/draw/DrawList.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/UiImage.h"
#include "platform/ui/UiInput.h"
#include "platform/ui/UiRect.h"
#include "scenes/HomeController.h"
#include "scenes/IntroController.h"
#include "scenes/LobbyController.h"
#include "support/TestEngine.h"

namespace bt {
namespace {

// The ad controller's fixed report lines are the only lines these scenes may log.
bool AdReport(const std::string& line) {
  for (const char* fixed : {"Init Admob", "Open Banner", "Handle"})
    if (line.find(fixed) != std::string::npos) return true;
  return false;
}

class ShippedScenes : public ::testing::Test {
 protected:
  explicit ShippedScenes(EngineOptions o = {}) : t(o) {
    GameEnvironment::ResetForTests();
    SpriteManager::ResetForTests();
    AdSdk::SetInstance(sdk);
    t->SetSceneLoadedHook([this](const std::string& name) { loaded.push_back(name); });
    UiInput::Install(*t.engine);
  }
  ~ShippedScenes() override {
    t.engine.reset();
    AdSdk::SetInstance(nullptr);
    GameEnvironment::ResetForTests();
    SpriteManager::ResetForTests();
  }

  void ExpectQuietLog() {
    for (const auto& line : t.log)
      if (!AdReport(line)) ADD_FAILURE() << "logged: " << line;
  }

  // Every object of the loaded scenes, active or not.
  void Each(const std::function<void(SceneObject&)>& fn) {
    for (auto& scene : t->Scenes())
      for (auto& root : scene->Roots())
        if (root->IsAlive()) root->Walk([&](SceneObject& o) { fn(o); });
  }

  // Buttons and tween notifications reach a registered message on a live target.
  void ExpectWiredMessages() {
    auto reaches = [](SceneObject* target, const std::string& message) {
      if (!target || !target->IsAlive()) return false;
      for (auto& c : target->Components())
        if (c->Type()->FindMessage(message)) return true;
      return false;
    };
    Each([&](SceneObject& o) {
      if (auto* b = o.GetComponent<Button>()) {
        EXPECT_TRUE(reaches(b->target.Get(), b->message)) << "button '" << o.name << "' -> " << b->message;
      }
      for (auto& c : o.Components()) {
        auto* tw = dynamic_cast<Tweener*>(c.get());
        if (!tw) continue;
        for (auto& m : tw->onFinished) {
          EXPECT_TRUE(reaches(m.toSelf && !m.target ? &o : m.target.Get(), m.message)) << "tween on '" << o.name << "'";
        }
      }
    });
  }

  // Taps an object the way a finger would: down and up over its centre, one frame each.
  void Tap(const std::string& name) {
    SceneObject* o = t->Find(name);
    ASSERT_NE(o, nullptr) << name;
    auto at = ScreenPointOfObject(o);
    ASSERT_TRUE(at.has_value()) << name;
    t->GetInput().Queue(Input::EventKind::Down, *at);
    t.Frames(1);
    t->GetInput().Queue(Input::EventKind::Up, *at);
    t.Frames(1);
  }

  // The settings panel of the lobby just loaded, opened a second in: its frame (the first listed part), or null.
  SceneObject* OpenedSettingsFrame() {
    t.Seconds(1);
    Setting* setting = Setting::Instance();
    if (!setting) return nullptr;
    setting->OpenSetting();
    t.Seconds(0.5);
    return setting->list_scale.empty() ? nullptr : setting->list_scale[0].Get();
  }

  std::shared_ptr<test::FakeAdSdk> sdk = std::make_shared<test::FakeAdSdk>();
  test::TestEngine t;
  std::vector<std::string> loaded;
};

struct Screen {
  int w, h;
};

class ShippedScenesOnScreen : public ShippedScenes, public ::testing::WithParamInterface<Screen> {
 protected:
  ShippedScenesOnScreen() : ShippedScenes(Options()) {}
  static EngineOptions Options() {
    EngineOptions o;
    o.screenWidth = GetParam().w;
    o.screenHeight = GetParam().h;
    return o;
  }
};

// Each scene builds, runs its opening and opens its panels without one complaint, on every screen class.
TEST_P(ShippedScenesOnScreen, ScenesAndPanelsLoadQuietlyAndEveryMessageIsWired) {
  for (const char* scene : {"Splash", "Home", "Main"}) {
    SCOPED_TRACE(scene);
    t.log.clear();
    ASSERT_TRUE(t->LoadSceneNow(scene));
    t.Seconds(3);
    if (std::string(scene) == "Main") {
      // The panels come from their templates on first use; open each so their first frames run too.
      ASSERT_NE(Setting::Instance(), nullptr);
      ASSERT_NE(VorlekAdsController::Instance(), nullptr);
      ASSERT_NE(Vaildation::Instance(), nullptr);
      Setting::Instance()->OpenSetting();
      t.Seconds(0.5);
      Vaildation::Instance()->OpenValidation();
      VorlekAdsController::Instance()->OpenVorlekAds();
      t.Seconds(2);
    }
    ExpectQuietLog();
    ExpectWiredMessages();
  }
}

// The settings panel reads at a glance on every screen: each timer and volume button shows its number, the
// buttons not chosen keep their icons clear, both grown-up rows carry their mark, every row stays inside the
// panel's dashed border, and the panel leaves some of the lobby around it.
TEST_P(ShippedScenesOnScreen, TheSettingsRowsReadAtAGlance) {
  ASSERT_TRUE(t->LoadSceneNow("Main"));
  SceneObject* frame = OpenedSettingsFrame();
  ASSERT_NE(frame, nullptr);
  Setting* setting = Setting::Instance();
  auto* frameRect = frame->GetComponent<UiRect>();
  const Vec2 size = frameRect->GetSize();

  // The number a button spells with its digits, left to right; empty without digits.
  auto number = [](SceneObject* button) {
    std::vector<std::pair<float, char>> digits;
    for (const auto& child : button->Children()) {
      SceneObject* c = child.get();
      if (c->name.rfind("Digit", 0) != 0 || !c->ActiveSelf()) continue;
      auto& sprite = c->GetComponent<UiImage>()->GetSprite();
      if (sprite) digits.emplace_back(c->GetComponent<UiRect>()->AnchoredPosition().x, sprite->name.back());
    }
    std::sort(digits.begin(), digits.end());
    std::string out;
    for (auto& d : digits) out += d.second;
    return out;
  };
  // Where a button lies in the frame: its centre and half size, through the rows and their scales.
  auto inFrame = [&](SceneObject* o, Vec2& centre, Vec2& half) {
    auto* rect = o->GetComponent<UiRect>();
    centre = rect->AnchoredPosition();
    half = rect->GetSize() * 0.5f;
    half = {half.x * o->LocalScale().x, half.y * o->LocalScale().y};
    for (SceneObject* p = o->Parent(); p && p != frame; p = p->Parent()) {
      const Vec3 sc = p->LocalScale();
      centre = {centre.x * sc.x, centre.y * sc.y};
      half = {half.x * sc.x, half.y * sc.y};
      if (auto* pr = p->GetComponent<UiRect>()) centre = centre + pr->AnchoredPosition();
    }
  };
  // The panel art's dashed border, inside its edge: 56 of 1200 across, 52 and 68 of 800 at the top and bottom.
  const float left = -size.x / 2 + size.x * 60 / 1200, right = -left;
  const float top = size.y / 2 - size.y * 56 / 800, bottom = -size.y / 2 + size.y * 72 / 800;

  std::vector<SceneObject*> all;
  for (auto* list : {&setting->toggle_bgm, &setting->toggle_na, &setting->toggle_timer, &setting->toggle_volume})
    for (auto& b : *list) all.push_back(b.Get());
  all.push_back(setting->toggle_mute.Get());
  all.push_back(setting->toggle_sfx.Get());
  for (SceneObject* b : all) {
    ASSERT_NE(b, nullptr);
    Vec2 c, h;
    inFrame(b, c, h);
    EXPECT_TRUE(c.x - h.x >= left && c.x + h.x <= right && c.y - h.y >= bottom && c.y + h.y <= top)
        << b->name << " at " << c.x << "," << c.y << " half " << h.x << "," << h.y;
  }
  ASSERT_EQ(setting->toggle_timer.size(), 5u);
  ASSERT_EQ(setting->toggle_volume.size(), 5u);
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(number(setting->toggle_volume[i].Get()), std::to_string(Setting::kVolumeChoices[i])) << i;
    if (i > 0) { EXPECT_EQ(number(setting->toggle_timer[i].Get()), std::to_string(Setting::kTimerChoices[i])) << i; }
    for (auto* icons : {&setting->timer_icon, &setting->volume_icon})
      EXPECT_GE((*icons)[i]->GetComponent<UiImage>()->GetColor().a, 0.75f) << i;
  }
  for (auto* row : {&setting->toggle_timer, &setting->toggle_volume}) {
    SceneObject* mark = (*row)[0]->Parent()->FindChild("GrownUpMark");
    ASSERT_NE(mark, nullptr);
    EXPECT_TRUE(mark->ActiveInHierarchy());
    EXPECT_NE(mark->GetComponent<UiImage>()->GetSprite(), nullptr);
    Vec2 c, h;
    inFrame(mark, c, h);
    EXPECT_GE(c.x - h.x, left) << "the mark inside the border too";
  }
  // The panel covers at most 80 % of the screen's width, so the lobby still shows around it.
  const float onScreen = size.x * frame->LocalScale().x * Canvas::RootOf(frame)->ScaleFactor();
  EXPECT_LE(onScreen, 0.8f * static_cast<float>(GetParam().w));
}

INSTANTIATE_TEST_SUITE_P(Screens, ShippedScenesOnScreen,
                         ::testing::Values(Screen{1920, 1080}, Screen{2048, 1536}, Screen{2436, 1125}),
                         [](const auto& info) {
                           return std::to_string(info.param.w) + "x" + std::to_string(info.param.h);
                         });

// The settings panel on every screen and where the page grows panels to finger size beside a banner's band:
// the frame and its close button stay in the area the panel is given, clear of the band, and the gate over it
// covers that whole area as a modal does. Long phones and pads keep some of the lobby around it.
TEST_F(ShippedScenes, TheSettingsPanelFitsItsAreaBesideTheBanner) {
  const struct {
    int w, h;
    float pointSize;  // 0: the desktop's (no growth, no band)
    float fraction;   // the least share of the screen's height the frame takes
  } rows[] = {
      {2436, 1125, 0, 0.65f}, {2436, 1125, 3, 0.65f}, {2436, 1125, 1, 0.65f}, {2400, 1080, 2.75f, 0.65f},
      {2532, 1170, 3, 0.65f}, {1280, 720, 2, 0.8f},    {1920, 1080, 0, 0.88f},  {1920, 1080, 3, 0.8f},
      {2048, 1536, 2, 0.65f}, {2732, 2048, 2, 0.65f},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(std::to_string(r.w) + "x" + std::to_string(r.h) + " @" + std::to_string(r.pointSize));
    t->SetScreenSize(r.w, r.h);
    t->SetPointSize(r.pointSize);
    const float band = r.pointSize > 0 ? AdOverlay::BannerRect(r.w, r.h, AdPosition::Top, r.pointSize).h : 0;
    Canvas::ClearBand();
    ASSERT_TRUE(t->LoadSceneNow("Main"));
    Canvas::ReserveBand(band, true, AdOverlay::kSortingOrder);
    SceneObject* frame = OpenedSettingsFrame();
    ASSERT_NE(frame, nullptr);
    SceneObject* close = frame->FindChild("CloseSetting");
    ASSERT_NE(close, nullptr);
    const Canvas* canvas = Canvas::RootOf(frame);
    // A part's lowest and highest screen row: its centre and its half height through the scales down to it.
    auto rows = [&](SceneObject* o) {
      float scale = canvas->ScaleFactor();
      for (SceneObject* p = o; p && p != canvas->GameObject(); p = p->Parent()) scale *= p->LocalScale().y;
      const float half = o->GetComponent<UiRect>()->GetSize().y / 2 * scale;
      const float centre = ScreenPointOfObject(o)->y;
      return Vec2{centre - half, centre + half};
    };
    const Vec2 f = rows(frame), c = rows(close);
    const float top = static_cast<float>(r.h) - band;
    EXPECT_GE(f.x, -0.5f);
    EXPECT_LE(std::max(f.y, c.y), top + 0.5f) << "under the banner's band (" << band << " px)";
    const float share = (f.y - f.x) / static_cast<float>(r.h);
    EXPECT_GE(share, r.fraction);
    RecordProperty("frame_share_" + std::to_string(r.w) + "x" + std::to_string(r.h) + "_" +
                       std::to_string(static_cast<int>(r.pointSize * 100)),
                   std::to_string(share));
    // The gate opened over it lies above it and covers its whole area.
    Vaildation* gate = Vaildation::Instance();
    ASSERT_NE(gate, nullptr);
    gate->OpenValidation();
    t.Frames(1);
    const Canvas* gateCanvas = Canvas::RootOf(gate->validationObject.Get());
    ASSERT_NE(gateCanvas, nullptr);
    EXPECT_GT(gateCanvas->sortingOrder, canvas->sortingOrder);
    const float half = gateCanvas->Size().y / 2;
    EXPECT_LE(gateCanvas->CanvasToScreen({0, -half}).y, f.x + 0.5f);
    EXPECT_GE(gateCanvas->CanvasToScreen({0, half}).y, std::max(f.y, c.y) - 0.5f);
    gate->CloseValidation();
  }
  Canvas::ClearBand();
  t->SetPointSize(0);
}

// What the splash and home controllers reach for is there: states, triggers, the roster, the film.
TEST_F(ShippedScenes, SplashAndHomeHoldWhatTheirControllersUse) {
  ASSERT_TRUE(t->LoadSceneNow("Splash"));
  auto* intro = t->FindObjectOfType<IntroController>();
  ASSERT_NE(intro, nullptr);
  EXPECT_EQ(intro->sceneName, "Home");
  ASSERT_TRUE(intro->ani && intro->aniObject && intro->copyright);
  EXPECT_FALSE(intro->ani->Enabled()) << "the code switches the splash animation on after 2 s";
  EXPECT_FALSE(intro->aniObject->ActiveSelf());

  ASSERT_TRUE(t->LoadSceneNow("Home"));
  auto* home = t->FindObjectOfType<HomeController>();
  ASSERT_NE(home, nullptr);
  ASSERT_TRUE(home->video && home->video->clip) << "the intro film";
  ASSERT_TRUE(home->animal && home->title);
  EXPECT_TRUE(home->animal->HasState("Jump"));
  EXPECT_TRUE(home->title->HasState("DormeloTitle"));
  ASSERT_NE(home->animal->GameObject()->GetComponent<AnimationListController>(), nullptr);
  for (int id = 0; id < 20; ++id)
    EXPECT_NE(home->animal->GameObject()->GetComponent<AnimationListController>()->GetAnimationObject(id), nullptr)
        << id;
  ASSERT_EQ(home->shootingstar.size(), 2u);
  for (auto& s : home->shootingstar) {
    ASSERT_TRUE(s && s->controller);
    EXPECT_GE(s->controller->FindParameter("IsStart"), 0);
  }
  ASSERT_EQ(home->sfx_clip.size(), 4u);
  for (auto& c : home->sfx_clip) EXPECT_NE(c, nullptr);
  ASSERT_TRUE(home->black && home->black_animal);
  EXPECT_FALSE(home->black->Enabled()) << "played by the code";
  EXPECT_LT(home->black->From(), home->black->To()) << "forward covers the screen";
  for (auto& cloud : home->clouds) ASSERT_TRUE(cloud && cloud->GameObject()->GetComponent<AlphaTween>());
  ASSERT_EQ(home->obj_switch.size(), 2u);
  auto* sw = home->obj_switch[0] ? home->obj_switch[0]->GetComponent<Button>() : nullptr;
  ASSERT_NE(sw, nullptr);
  EXPECT_EQ(sw->message, "ClickSwitch");
}

// The lobby's tagged objects, the wheel's finish, the shop's six effect items and the panels' keys and rows.
TEST_F(ShippedScenes, LobbyAndPanelsHoldWhatTheirControllersUse) {
  ASSERT_TRUE(t->LoadSceneNow("Main"));
  auto* lobby = t->FindObjectOfType<LobbyController>();
  ASSERT_NE(lobby, nullptr);
  ASSERT_EQ(lobby->animal_pos.size(), 5u);
  ASSERT_TRUE(lobby->wheel && lobby->black && lobby->glow && lobby->spotlight && lobby->ptc_select && lobby->ani_core);
  ASSERT_EQ(lobby->wheel->onFinished.size(), 1u);
  EXPECT_EQ(lobby->wheel->onFinished[0].target.Get(), lobby->GameObject());
  EXPECT_EQ(lobby->wheel->onFinished[0].message, "RollFinish");

  SceneObject* cam = t->FindWithTag("MainCamera");
  ASSERT_NE(cam, nullptr);
  EXPECT_NE(cam->GetComponent<Camera>(), nullptr);
  EXPECT_NE(cam->GetComponent<ClickParticle>(), nullptr);

  SceneObject* shopObj = t->FindWithTag("Shop");
  ASSERT_NE(shopObj, nullptr);
  auto* shop = shopObj->GetComponent<ShopController>();
  ASSERT_NE(shop, nullptr);
  ASSERT_EQ(shop->obj_eff.size(), 6u);
  EXPECT_NE(shop->obj_eff[0]->GetComponent<ScaleTween>(), nullptr);
  for (size_t i = 1; i < 6; ++i)
    EXPECT_TRUE(shop->obj_eff[i]->GetComponent<UiImage>() && shop->obj_eff[i]->GetComponent<AlphaTween>()) << i;
  EXPECT_FALSE(shop->IsOpen());

  // Panels start closed; the gate's ten keys send 0..9, the promotion rows each reach their own handler.
  Setting* setting = Setting::Instance();
  Vaildation* gate = Vaildation::Instance();
  VorlekAdsController* promo = VorlekAdsController::Instance();
  ASSERT_TRUE(setting && gate && promo);
  EXPECT_FALSE(setting->IsSetting());
  EXPECT_FALSE(gate->IsValidation());
  EXPECT_FALSE(promo->IsVorlekAds());
  EXPECT_EQ(setting->toggle_bgm.size(), setting->toggle_icon.size());
  std::vector<int> digits;
  std::vector<std::string> rows;
  gate->GameObject()->Walk([&](SceneObject& o) {
    if (auto* b = o.GetComponent<Button>(); b && b->message == "PressNumpad") digits.push_back(std::get<int>(b->arg));
  });
  promo->GameObject()->Walk([&](SceneObject& o) {
    if (auto* b = o.GetComponent<Button>(); b && b->message.rfind("Open", 0) == 0) rows.push_back(b->message);
  });
  std::sort(digits.begin(), digits.end());
  EXPECT_EQ(digits, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
  EXPECT_EQ(rows.size(), 16u);
  for (const auto& r : rows) EXPECT_EQ(std::count(rows.begin(), rows.end(), r), 1) << r;
  for (const char* sprite : {"num_00", "num_09", "num_plus", "num_minus"})
    EXPECT_NE(SpriteManager::Instance().GetSprite(sprite), nullptr) << sprite;
}

// A child's first evening: the splash hands over to the home film, the skip button and the switch lead on,
// and the lobby opens with the first animal in front.
TEST_F(ShippedScenes, FromTheSplashThroughTheHomeSwitchToTheLobby) {
  ASSERT_TRUE(t->LoadSceneNow("Splash"));
  t.Seconds(4.2);
  ASSERT_EQ(loaded, (std::vector<std::string>{"Splash", "Home"}));
  t.Seconds(0.5);
  Tap("SkipButton");
  auto* home = t->FindObjectOfType<HomeController>();
  ASSERT_NE(home, nullptr);
  EXPECT_TRUE(home->animal->GameObject()->ActiveSelf()) << "the daytime stage shows after the skip";
  Tap("SwitchOff");
  t.Seconds(12);
  ASSERT_EQ(loaded, (std::vector<std::string>{"Splash", "Home", "Main"}));
  t.Seconds(3);
  auto* lobby = t->FindObjectOfType<LobbyController>();
  ASSERT_NE(lobby, nullptr);
  EXPECT_FALSE(lobby->IsRoll()) << "the opening is over";
  EXPECT_EQ(GameEnvironment::Instance().selectAnimal, 3);
  ASSERT_NE(lobby->WheelAnimal(0), nullptr);
  EXPECT_TRUE(lobby->WheelAnimal(0)->GameObject()->ActiveInHierarchy());
  ExpectQuietLog();
}

// A touch in the lobby leaves a sparkle that a child can see where the finger was.
TEST_F(ShippedScenes, ATouchInTheLobbySparklesUnderTheFinger) {
  ASSERT_TRUE(t->LoadSceneNow("Main"));
  t.Seconds(3.5);
  const Vec2 at{400, 380};
  t->GetInput().Queue(Input::EventKind::Down, at);
  t.Frames(2);
  SceneObject* sparkle = t->FindWithTag("MainCamera")->GetComponent<ClickParticle>()->ptc_click->GameObject();
  DrawList list;
  DrawCollector::Collect(*t.engine, list);
  int seen = 0;
  for (const auto& q : list.Quads()) {
    if (q.owner != sparkle) continue;
    ++seen;
    const float side = std::abs(q.screen[2].x - q.screen[0].x);
    EXPECT_GT(side, 10.0f) << "a sparkle is a few pixels across, not a speck";
    EXPECT_LT(std::abs(q.screen[0].x - at.x) + std::abs(q.screen[0].y - at.y), 120.0f) << "near the finger";
  }
  EXPECT_GT(seen, 0);
}

// The home film takes every touch but the skip button's: a tap where the switch lies does not start the night.
TEST_F(ShippedScenes, DuringTheHomeFilmOnlyTheSkipButtonActs) {
  std::vector<std::string> messages;
  t->SetMessageHook([&](SceneObject*, std::string_view m) { messages.emplace_back(m); });
  ASSERT_TRUE(t->LoadSceneNow("Home"));
  t.Seconds(0.5);
  auto* home = t->FindObjectOfType<HomeController>();
  ASSERT_TRUE(home && home->video && home->video->IsPlaying());
  Tap("SwitchOff");
  t.Seconds(0.5);
  EXPECT_TRUE(std::find(messages.begin(), messages.end(), "ClickSwitch") == messages.end());
  EXPECT_TRUE(home->obj_switch[0]->ActiveSelf()) << "the switch waits for the day picture";
  EXPECT_TRUE(home->video->IsPlaying()) << "the film goes on";
  Tap("SkipButton");
  EXPECT_FALSE(home->movie->GetComponent<UiImage>()->RaycastTarget()) << "the film fading out takes no touch";
  Tap("SwitchOff");
  EXPECT_FALSE(std::find(messages.begin(), messages.end(), "ClickSwitch") == messages.end())
      << "after the film it does";
  t.Seconds(HomeController::kFilmOutSeconds);
  EXPECT_FALSE(home->movie->ActiveSelf()) << "and the faded film is gone";
}

// The lobby with its real panels, ready for input, and what a back key press leads to.
class ShippedLobby : public ShippedScenes {
 protected:
  void SetUp() override {
    t->SetMessageHook([this](SceneObject* o, std::string_view m) {
      messages.push_back((o ? o->name : std::string("?")) + "." + std::string(m));
    });
    ASSERT_TRUE(t->LoadSceneNow("Main"));
    t.Seconds(3.5);
    lobby = t->FindObjectOfType<LobbyController>();
    ASSERT_TRUE(lobby && !lobby->IsRoll());
    gate = Vaildation::Instance();
    promo = VorlekAdsController::Instance();
    shop = t->FindWithTag("Shop")->GetComponent<ShopController>();
    ASSERT_TRUE(gate && promo && shop);
  }
  void Back() {
    t->GetInput().Queue(Input::EventKind::Back);
    t.Frames(1);
  }
  // Types the gate's answer on its keypad.
  void Answer() {
    for (char c : std::to_string(gate->anser)) gate->PressNumpad(c - '0');
  }
  // What the ad controller has asked of the interstitials so far: how many, and the last one's loads and shows.
  std::tuple<size_t, int, int> AdAsks() {
    auto last = sdk->LastInterstitial();
    return {sdk->InterstitialCount(), last ? last->loads.load() : 0, last ? last->shows.load() : 0};
  }
  bool Sent(const std::string& m) { return std::find(messages.begin(), messages.end(), m) != messages.end(); }
  // The shop opened the way a parent opens it: the back key, then a right answer.
  void OpenShop() {
    Back();
    ASSERT_TRUE(gate->IsValidation()) << "the back key in the lobby leads to the shop's gate";
    Answer();
    t.Seconds(1.2);
    ASSERT_TRUE(shop->IsOpen());
  }

  LobbyController* lobby = nullptr;
  Vaildation* gate = nullptr;
  VorlekAdsController* promo = nullptr;
  ShopController* shop = nullptr;
  std::vector<std::string> messages;
};

// With a gate open the back key cancels that gate and nothing else: no second gate for the shop, no
// closing of the panel under it, no interstitial, and a right answer being judged still gets through.
TEST_F(ShippedLobby, BackKeyOnAnOpenGateCancelsOnlyThatGate) {
  OpenShop();
  shop->GoStore();
  ASSERT_TRUE(gate->IsValidation());
  messages.clear();
  const auto asksBefore = AdAsks();
  Back();
  t.Seconds(0.5);
  EXPECT_FALSE(gate->IsValidation()) << "the store gate is cancelled";
  EXPECT_TRUE(shop->IsOpen()) << "a cancelled store gate leaves the shop open";
  EXPECT_FALSE(Sent("Shop.CloseShop"));
  EXPECT_EQ(AdAsks(), asksBefore) << "no interstitial shown or asked for";
}

TEST_F(ShippedLobby, BackKeyOnACrossPromotionRowsGateLeavesThePanelAndSendsNothing) {
  promo->OpenVorlekAds();
  t.Seconds(2);
  promo->OpenTintaro();
  ASSERT_TRUE(gate->IsValidation());
  messages.clear();
  Back();
  t.Seconds(1);
  EXPECT_FALSE(gate->IsValidation());
  EXPECT_TRUE(promo->IsVorlekAds()) << "the panel under the gate stays";
  EXPECT_FALSE(Sent("Shop.CloseShop"));
  EXPECT_FALSE(shop->IsOpen());
}

TEST_F(ShippedLobby, BackKeyWithinASecondOfARightAnswerLosesNothing) {
  Back();
  ASSERT_TRUE(gate->IsValidation());
  Answer();
  t.Seconds(0.5);
  Back();
  t.Seconds(0.8);
  EXPECT_TRUE(Sent("Shop.OpenShopEvent")) << "the success still arrives";
  EXPECT_TRUE(shop->IsOpen());
  EXPECT_FALSE(gate->IsValidation());
}

// The gate locks the wheel like the other panels do.
TEST_F(ShippedLobby, TheWheelDoesNotTurnBehindTheGate) {
  Back();
  ASSERT_TRUE(gate->IsValidation());
  t->GetInput().Queue(Input::EventKind::Down, {300, 500});
  t.Frames(1);
  t->GetInput().Queue(Input::EventKind::Up, {1000, 500});
  t.Frames(1);
  t.Seconds(1);
  EXPECT_EQ(GameEnvironment::Instance().selectIndex, 0);
  EXPECT_FALSE(lobby->IsRoll());
}

// On the way to the bedtime room the back key opens nothing over the fading lobby.
TEST_F(ShippedLobby, BackKeyIsIgnoredOnceThePlayEventHasStarted) {
  Tap("PlayButton");
  ASSERT_TRUE(lobby->IsLeaving());
  for (int i = 0; i < 4; ++i) {
    Back();
    t.Seconds(0.5);
    EXPECT_FALSE(gate->IsValidation()) << "press " << i;
  }
  EXPECT_FALSE(Sent("Shop.CloseShop"));
  t.Seconds(2);
  EXPECT_EQ(loaded.back(), "Play");
}

}  // namespace
}  // namespace bt

#endif
