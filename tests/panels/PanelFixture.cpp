/*
 * Builds the world the panel tests run in and plays the user's part in it. The constructor fills
 * the test's own store and the configuration and swaps the link handler for a recorder. The Write
 * methods then put JSON panel templates into that store, so each has to run before its panel is
 * first asked for, while AddShop and AddAdmob put live objects straight into the scene. The typing
 * helpers all end in Press, which finds the gate's keys by the names that WriteGateTemplate gives
 * them, so the two have to agree.
 */
#include "panels/PanelFixture.h"

#include "ads/AdmobController.h"
#include "core/SoundController.h"
#include "panels/ShopController.h"
#include "panels/Vaildation.h"
#include "platform/engine/Config.h"
#include "platform/engine/LinkOpener.h"
#include "platform/engine/SceneLoader.h"
#include "platform/engine/Schema.h"
#include "platform/ui/Button.h"

namespace bt::test {

BT_REGISTER_COMPONENT(PanelProbe);

// A panel reaches the probe by these strings: a test that registers "Yes" with AnserEvent ends in
// Yes() through this table, so a string changed here has to change in the tests too.
void PanelProbe::Describe(Schema<PanelProbe>& s) {
  s.Message("Yes", &PanelProbe::Yes);
  s.Message("No", &PanelProbe::No);
}

namespace {

// Gives {"ref": "n0"} for n0, the form in which a template's field points at another object by id.
// The id goes in unescaped, so it must hold no quote or backslash.
std::string Ref(const std::string& id) { return R"({"ref": ")" + id + R"("})"; }

// arg is raw JSON, so a number, true or null goes in without quotes. extra lands inside the
// components array, just before the closing "]}": text like ", {...}" adds a component, while "],
// "children": [{...}" ends the components early and leaves the same "]}" to close the children
// instead.
std::string ButtonJson(const std::string& id, const std::string& target, const std::string& message,
                       const std::string& arg = "null", const std::string& extra = "",
                       const std::string& at = "[0, 0, 0]") {
  // The id serves as the name too, which is what lets Press find a key as "Key7".
  return R"({"id": ")" + id + R"(", "name": ")" + id +
         R"(", "components": [{"type": "UiRect", "sizeDelta": [90, 90], "anchoredPosition": )" + at + R"(},
    {"type": "UiImage", "color": [0.2, 0.4, 0.6, 1]}, {"type": "Button", "target": )" +
         Ref(target) + R"(, "message": ")" + message + R"(", "arg": )" + arg + "}" + extra + "]}";
}

}  // namespace

// One list for the whole process, so it outlives each test and the constructor has to clear it.
std::vector<std::string>& PanelTest::Opened() {
  static std::vector<std::string> opened;
  return opened;
}

PanelTest::PanelTest() {
  // Digit sprites of distinct widths, so that a native size tells which sprite an image shows.
  std::vector<StoreWriter::SpriteRect> sprites;
  // The sprites overlap at one corner because only their sizes count: digit 7 is 47 wide, and both
  // signs, at 30, are narrower than any digit.
  for (int d = 0; d < 10; ++d) sprites.push_back({"num_0" + std::to_string(d), 0, 0, 40 + d, 60});
  sprites.push_back({"num_plus", 0, 0, 30, 30});
  sprites.push_back({"num_minus", 0, 0, 30, 10});
  store.Atlas("numbers", 64, 64, 0, sprites);

  // The destructor does not take these values back; a test that changes one of them relies on the
  // next constructor to set it again.
  Config& cfg = Config::Instance();
  cfg.Set("links.storeBase", "https://play.google.com/store/apps/details?id=");
  cfg.Set("links.homepage", "https://www.vorlek.com");
  cfg.Set("game.packageId", "com.vorlek.dormelo");
  // The position is the title's number: entry 4 here and entry 4 of the names in
  // WritePromoTemplate belong together, so both tables have to keep the same order.
  const char* titles[] = {"",
                          "com.vorlek.spotka",
                          "",
                          "com.vorlek.tintaro",
                          "com.vorlek.pibzo",
                          "com.vorlek.floobin",
                          "com.vorlek.numari",
                          "com.vorlek.driftel",
                          "com.vorlek.gridox",
                          "com.vorlek.vaunto",
                          "com.vorlek.kalcu",
                          "",
                          "",
                          "com.vorlek.tessil",
                          "com.vorlek.zibble",
                          "com.vorlek.brakko"};
  for (int i = 0; i < 16; ++i) cfg.Set("promo.titles." + std::to_string(i), titles[i]);
  // These are the hosts of the two links set above, so the list has to follow when either link
  // moves to another host.
  LinkOpener::Instance().SetAllowedHosts({"play.google.com", "www.vorlek.com"});
  Opened().clear();
  // The handler captures nothing and goes through the static list, so it holds no pointer to this
  // fixture.
  LinkOpener::Instance().SetHandler([](const std::string& url) { Opened().push_back(url); });
}

PanelTest::~PanelTest() {
  t.engine.reset();  // the engine goes before the link handler it may call
  LinkOpener::Instance().SetHandler([](const std::string&) {});
}

// Call it before Vaildation::Instance(), which gives null when the store has no such template. The
// first number gets four digit images and the second three, enough for a grown sum such as 1234 +
// 987 = 2221, whose answer fills a0 to a3.
void PanelTest::WriteGateTemplate() {
  // Key 0 stands at x = -450 and key 9 at 450. With buttons 90 wide on steps of 100, 10 units stay
  // free between neighbours. Each entry ends in a comma and a line break; the substr below cuts
  // those two characters off the last one, as JSON allows no trailing comma.
  std::string keys;
  // The keys in a row below the problem, the blocker over them, the close button at the top right above it.
  for (int d = 0; d < 10; ++d)
    keys += ButtonJson("Key" + std::to_string(d), "gate", "PressNumpad", std::to_string(d), "",
                       "[" + std::to_string(-450 + 100 * d) + ", -300, 0]") +
            ",\n";
  // The body starts inactive, so the gate exists but is closed. Among its children the order
  // counts: keypad, block, close, so that the blocker, once it takes touches, covers the keys but
  // not the close button. restFill is anchored and pivoted at its left edge, so a smaller width
  // empties the bar from the right.
  Write("UI/Vaildation.json", R"({"root": {"id": "gate", "name": "Vaildation", "components": [
    {"type": "Canvas"},
    {"type": "Vaildation", "validationObject": )" +
                                  Ref("body") + R"(, "sprite_bgNum0": )" + Ref("n0") + R"(, "sprite_bgNum1": )" +
                                  Ref("n1") + R"(, "sprite_sign": )" + Ref("sign") + R"(, "sprite_anserNum0": )" +
                                  Ref("a0") + R"(, "sprite_anserNum1": )" + Ref("a1") + R"(, "sprite_anserNum2": )" +
                                  Ref("a2") + R"(, "sprite_anserNum3": )" + Ref("a3") + R"(, "sprite_inputBG": )" +
                                  Ref("input") + R"(, "icon": )" + Ref("icon") + R"(, "center": )" + Ref("center") +
                                  R"(, "btn_close": )" + Ref("close") + R"(, "notTouch": )" + Ref("block") +
                                  R"(, "keypad": )" + Ref("keypad") + R"(, "sprite_digits0": [)" + Ref("n0") + ", " +
                                  Ref("n0b") + ", " + Ref("n0c") + ", " + Ref("n0d") + R"(], "sprite_digits1": [)" +
                                  Ref("n1") + ", " + Ref("n1b") + ", " + Ref("n1c") + R"(], "restBar": )" +
                                  Ref("restBar") + R"(, "restFill": )" + Ref("restFill") + R"(}],
    "children": [{"id": "body", "name": "Body", "active": false, "components": [
      {"type": "UiRect", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]}], "children": [
      {"id": "icon", "name": "Icon", "components": [{"type": "UiRect"}, {"type": "UiImage", "raycastTarget": false}]},
      {"id": "center", "name": "Center", "components": [{"type": "UiRect"}], "children": [
        {"id": "n0", "name": "Num0", "components": [{"type": "UiRect"}, {"type": "UiImage", "raycastTarget": false}]},
        {"id": "n0b", "name": "Num0b", "components": [{"type": "UiRect"}, {"type": "UiImage", "raycastTarget": false}]},
        {"id": "n0c", "name": "Num0c", "components": [{"type": "UiRect"}, {"type": "UiImage", "raycastTarget": false}]},
        {"id": "n0d", "name": "Num0d", "components": [{"type": "UiRect"}, {"type": "UiImage", "raycastTarget": false}]},
        {"id": "sign", "name": "Sign", "components": [{"type": "UiRect"}, {"type": "UiImage", "raycastTarget": false}]},
        {"id": "n1", "name": "Num1", "components": [{"type": "UiRect"}, {"type": "UiImage", "raycastTarget": false}]},
        {"id": "n1b", "name": "Num1b", "components": [{"type": "UiRect"}, {"type": "UiImage", "raycastTarget": false}]},
        {"id": "n1c", "name": "Num1c", "components": [{"type": "UiRect"}, {"type": "UiImage", "raycastTarget": false}]},
        {"id": "input", "name": "InputBG", "components": [{"type": "UiRect"}, {"type": "UiImage", "raycastTarget": false}],
         "children": [
          {"id": "a0", "name": "Anser0", "active": false, "position": [12, 5, 0], "components": [{"type": "UiRect", "anchoredPosition": [12, 5, 0]}, {"type": "UiImage", "raycastTarget": false}]},
          {"id": "a1", "name": "Anser1", "active": false, "components": [{"type": "UiRect", "anchoredPosition": [30, 5, 0]}, {"type": "UiImage", "raycastTarget": false}]},
          {"id": "a2", "name": "Anser2", "active": false, "components": [{"type": "UiRect", "anchoredPosition": [60, 5, 0]}, {"type": "UiImage", "raycastTarget": false}]},
          {"id": "a3", "name": "Anser3", "active": false, "components": [{"type": "UiRect", "anchoredPosition": [90, 5, 0]}, {"type": "UiImage", "raycastTarget": false}]}]}]},
      {"id": "restBar", "name": "RestBar", "active": false, "components": [{"type": "UiRect", "sizeDelta": [400, 20]}, {"type": "UiImage", "raycastTarget": false}], "children": [
        {"id": "restFill", "name": "RestFill", "components": [{"type": "UiRect", "anchorMin": [0, 0.5], "anchorMax": [0, 0.5], "pivot": [0, 0.5], "sizeDelta": [400, 20]}, {"type": "UiImage", "raycastTarget": false}]}]},
      {"id": "keypad", "name": "Keypad", "components": [{"type": "UiRect", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]}], "children": [
      )" + keys.substr(0, keys.size() - 2) +
                                  R"(]},
      {"id": "block", "name": "NotTouch", "components": [{"type": "UiRect", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]},
        {"type": "UiImage", "color": [0, 0, 0, 0], "raycastTarget": false}]},
      )" + ButtonJson("close", "gate", "CloseValidation", "null", "", "[800, 400, 0]") +
                                  R"(]}]}})");
}

// A button's place in its list and its arg are the same number: song3 sends ToggleBGM with 3 and
// is toggle_bgm[3]. All the buttons share the default position, one over another, so a test has to
// click the Button itself; a tap on the screen could not pick one out.
void PanelTest::WriteSettingTemplate() {
  std::string songs, songRefs, iconRefs;
  for (int i = 0; i < 5; ++i) {
    const std::string n = std::to_string(i);
    // Song icons have ids like songIcon0, while withIcon below would make song0Icon; iconRefs has
    // to follow the form used here or it names an id the template lacks.
    songs +=
        ButtonJson(
            "song" + n, "setting", "ToggleBGM", n,
            "], \"children\": [{\"id\": \"songIcon" + n +
                "\", \"components\": [{\"type\": \"UiRect\"}, {\"type\": \"UiImage\", \"raycastTarget\": false}]}") +
        ",\n";
    // The separator goes before each ref but the first, so the list has no trailing comma. songs
    // keeps its own, because the mute button follows it.
    songRefs += (i ? ", " : "") + Ref("song" + n);
    iconRefs += (i ? ", " : "") + Ref("songIcon" + n);
  }
  // For "mute" this gives the button and a child muteIcon, which takes no touches, so it does not
  // catch those meant for the button.
  auto withIcon = [](const std::string& id, const std::string& message, const std::string& arg = "null") {
    return ButtonJson(
        id, "setting", message, arg,
        "], \"children\": [{\"id\": \"" + id +
            "Icon\", \"components\": [{\"type\": \"UiRect\"}, {\"type\": \"UiImage\", \"raycastTarget\": false}]}");
  };
  std::string choices, timerRefs, timerIcons, volumeRefs, volumeIcons;
  for (int i = 0; i < 5; ++i) {
    const std::string n = std::to_string(i);
    // The text ends in a comma, which is valid only as long as closeSetting comes after it in the
    // template.
    choices += withIcon("timer" + n, "SleepTimer", n) + ",\n" + withIcon("volume" + n, "MasterVolume", n) + ",\n";
    timerRefs += (i ? ", " : "") + Ref("timer" + n);
    timerIcons += (i ? ", " : "") + Ref("timer" + n + "Icon");
    volumeRefs += (i ? ", " : "") + Ref("volume" + n);
    volumeIcons += (i ? ", " : "") + Ref("volume" + n + "Icon");
  }
  // numbers and letters send the same message and differ only in their arg, true and false;
  // toggle_na and toggle_icon_na list them in that same order.
  Write("UI/Canvas_Setting.json",
        R"({"root": {"id": "setting", "name": "Canvas_Setting", "components": [
    {"type": "Canvas"},
    {"type": "Setting", "obj_setting": )" +
            Ref("panel") + R"(, "list_scale": [)" + Ref("frame") + R"(], "toggle_bgm": [)" + songRefs +
            R"(], "toggle_icon": [)" + iconRefs + R"(], "toggle_sfx": )" + Ref("sfx") + R"(, "sfx_icon": )" +
            Ref("sfxIcon") + R"(, "toggle_mute": )" + Ref("mute") + R"(, "mute_icon": )" + Ref("muteIcon") +
            R"(, "toggle_na": [)" + Ref("numbers") + ", " + Ref("letters") + R"(], "toggle_icon_na": [)" +
            Ref("numbersIcon") + ", " + Ref("lettersIcon") + R"(], "toggle_timer": [)" + timerRefs +
            R"(], "timer_icon": [)" + timerIcons + R"(], "toggle_volume": [)" + volumeRefs + R"(], "volume_icon": [)" +
            volumeIcons + R"(]}],
    "children": [{"id": "panel", "name": "Panel", "active": false, "components": [{"type": "UiRect"}], "children": [
      {"id": "frame", "name": "Frame", "components": [{"type": "UiRect"}], "children": [
        )" + songs +
            withIcon("mute", "OnOffBGM") + ",\n" + withIcon("sfx", "OnOffSFX") + ",\n" +
            withIcon("numbers", "CountAlphabat", "true") + ",\n" + withIcon("letters", "CountAlphabat", "false") +
            ",\n" + choices + ButtonJson("closeSetting", "setting", "CloseSetting") + R"(]}]}]}})");
}

// Up to 16 buttons get ids of their own; a seventeenth would repeat the first one's id. With 0 the
// ts_btn list is empty and the JSON stays valid, as the close button still follows the rows.
void PanelTest::WritePromoTemplate(int buttons) {
  static const char* names[] = {"Vorlek", "Spotka", "Dormelo", "Tintaro", "Pibzo",   "Floobin", "Numari", "Driftel",
                                "Gridox", "Vaunto", "Kalcu",   "Lumbrel", "Hueberg", "Tessil",  "Zibble", "Brakko"};
  std::string rows, btnRefs;
  // The leading comma lets this follow an existing component, both as a button's extra and after
  // the title's image.
  const std::string pop = R"(, {"type": "ScaleTween", "enabled": false, "from": 0, "to": 1, "duration": 0.2})";
  for (int i = 0; i < buttons; ++i) {
    rows += ButtonJson(std::string("row") + names[i % 16], "promo", std::string("Open") + names[i % 16], "null", pop) +
            ",\n";
    btnRefs += (i ? ", " : "") + Ref(std::string("row") + names[i % 16]);
  }
  // The controller's tweens field refers to its own root object, where AllTweenPlay sits. dim
  // stands beside body, not in it, so it is active even while body is not.
  Write("UI/Canvas_vorlekAds_android.json", R"({"root": {"id": "promo", "name": "Canvas_vorlekAds", "components": [
    {"type": "Canvas"},
    {"type": "AllTweenPlay", "list_findObjs": [)" +
                                                Ref("dim") + R"(]},
    {"type": "VorlekAdsController", "tweens": )" +
                                                Ref("promo") + R"(, "obj_vorlekAds": )" + Ref("body") +
                                                R"(, "ts_btn": [)" + btnRefs + R"(], "ts_icon": [)" + Ref("icon0") +
                                                ", " + Ref("icon1") + R"(], "ts_text": )" + Ref("title") +
                                                R"(, "btn_close": )" + Ref("closePromo") + R"(}],
    "children": [
      {"id": "dim", "name": "Dim", "components": [{"type": "UiRect"}, {"type": "UiImage", "color": [0, 0, 0, 0], "raycastTarget": false},
        {"type": "AlphaTween", "enabled": false, "from": 0, "to": 0.7, "duration": 0.3}]},
      {"id": "body", "name": "Body", "active": false, "components": [{"type": "UiRect"}], "children": [
        {"id": "title", "name": "Title", "components": [{"type": "UiRect"}, {"type": "UiImage", "raycastTarget": false})" +
                                                pop + R"(]},
        {"id": "icon0", "name": "Icon0", "components": [{"type": "UiRect"}, {"type": "ScaleTween", "enabled": false, "from": 0.9, "to": 1, "duration": 5}]},
        {"id": "icon1", "name": "Icon1", "components": [{"type": "UiRect"}, {"type": "ScaleTween", "enabled": false, "from": 0.9, "to": 1, "duration": 5}]},
        )" + rows + ButtonJson("closePromo", "promo", "CloseVorlekAds") +
                                                R"(]}]}})");
}

// Returns null when the template does not parse or the shop is not found, so callers have to
// check. The shop is looked up by tag, so a second one in the same scene could be mistaken for the
// first.
ShopController* PanelTest::AddShop() {
  std::string items = R"({"id": "eff0", "name": "Eff0", "components": [{"type": "UiRect"},
      {"type": "ScaleTween", "enabled": false, "from": 0.5, "to": 1.5, "duration": 0.05}]})";
  std::string refs = Ref("eff0");
  // eff0 above scales and has no image; these five have one and fade in instead. Their order in
  // refs is their order in obj_eff.
  for (int i = 1; i < 6; ++i) {
    const std::string id = "eff" + std::to_string(i);
    items += R"(, {"id": ")" + id + R"(", "name": ")" + id + R"(", "components": [{"type": "UiRect"},
      {"type": "UiImage", "color": [1, 0.8, 0.2, 1], "raycastTarget": false},
      {"type": "AlphaTween", "enabled": false, "from": 0, "to": 1, "duration": 0.05}]})";
    refs += ", " + Ref(id);
  }
  auto tmpl = Template::FromText(R"({"objects": [{"id": "shop", "name": "Shop", "tag": "Shop", "components": [
      {"type": "Canvas"},
      {"type": "ShopController", "obj_shop": )" +
                                     Ref("shopPanel") + R"(, "obj_eff": [)" + refs + R"(]}],
      "children": [{"id": "shopPanel", "name": "ShopPanel", "active": false, "components": [{"type": "UiRect"}], "children": [
        )" + ButtonJson("store", "shop", "GoStore") +
                                     ", " + ButtonJson("closeShop", "shop", "CloseShop") + ", " + items + "]}]}]}",
                                 "shop-fixture", nullptr);
  // An ASSERT macro cannot be used in a function that returns a value, so the failure is recorded
  // here and the next line leaves.
  EXPECT_TRUE(tmpl);
  if (!tmpl) return nullptr;
  SceneLoader::BuildScene(*tmpl);
  SceneObject* shop = t->FindWithTag("Shop");
  return shop ? shop->GetComponent<ShopController>() : nullptr;
}

AdmobController* PanelTest::AddAdmob() {
  SceneObject* o = t->CreateObject("Admob");
  o->tag = "admob";
  auto* ads = o->AddComponent<AdmobController>();
  ads->initAdmob();
  // The fake SDK's ad is marked as loaded by hand, after initAdmob; if the SDK has no
  // interstitial, nothing is marked and the controller is returned all the same.
  if (auto full = sdk->LastInterstitial()) full->loaded = true;
  return ads;
}

// Clicks the button directly, past the touch input, so the notTouch blocker does not stop it and
// only the gate's own checks can ignore the press.
void PanelTest::Press(Vaildation* gate, int d) {
  SceneObject* key = nullptr;
  gate->GameObject()->Walk([&](SceneObject& o) {
    if (o.name == "Key" + std::to_string(d)) key = &o;
  });
  // A missing key ends this call only; Type goes on with the next digit, though the test has
  // failed.
  ASSERT_NE(key, nullptr);
  key->GetComponent<Button>()->Click();
}

// The answer is passed by value, so the digits typed stay those of the problem shown at the call,
// even if the gate draws another meanwhile.
void PanelTest::AnswerOne(Vaildation* gate) { Type(gate, gate->anser); }

void PanelTest::AnswerRight(Vaildation* gate) { AnswerOne(gate); }

// 347 becomes 348, but 349 becomes 348 as well: stepping down from a final 9 avoids a carry, which
// could turn 999 into 1000 and add a digit.
void PanelTest::AnswerWrong(Vaildation* gate) {
  // As many digits as the right answer, one of them off.
  Type(gate, gate->anser % 10 == 9 ? gate->anser - 1 : gate->anser + 1);
}

// 407 presses 4, 0, 7. The value must not be negative, as no key answers to a minus sign.
void PanelTest::Type(Vaildation* gate, int value) {
  for (char c : std::to_string(value)) Press(gate, c - '0');
}

// Compares the clip objects, not their names, so two clips made with the same name are counted
// apart. The SoundController has to exist already.
int PanelTest::Playing(const std::shared_ptr<const AudioClip>& clip) {
  int n = 0;
  for (AudioSource* s : SoundController::Instance()->Sources())
    if (s->GetClip() == clip && s->IsPlaying()) ++n;
  return n;
}

std::shared_ptr<const AudioClip> PanelTest::MakeClip(const char* name) {
  auto c = std::make_shared<AudioClip>();
  c->name = name;
  c->sampleRate = 1000;
  c->samples.assign(30000, 0.1f);  // 30 s: no click ends during a test
  return c;
}

}  // namespace bt::test
