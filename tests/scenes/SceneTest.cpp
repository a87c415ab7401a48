/*
 * Prepares a resource folder on disk and then drives a headless engine over it the way a player
 * would. The constructor writes the clips, atlases, panels and scene files; a test then calls Load
 * or BuildScene to get a scene, and after that the pointer helpers queue input and step frames.
 * Lookups walk the live scenes or the sound controller's sources on every call, so their answers
 * reflect the frame just stepped.
 */
#include "scenes/SceneTest.h"

#include "core/SoundController.h"
#include "platform/engine/SceneLoader.h"
#include "platform/engine/SceneObject.h"
#include "platform/ui/UiInput.h"
#include "platform/ui/UiRect.h"
#include "support/FixtureAnimal.h"

namespace bt::test {

namespace {

// One white page; every sprite is a distinct width so that a test can tell them apart by size too.
void WriteAtlas(const StoreWriter& store, const std::string& name, const std::vector<std::string>& sprites) {
  std::vector<StoreWriter::SpriteRect> rects;
  // Every rectangle starts at the page's corner, so sprites overlap and only width separates them:
  // index 0 is 1 pixel wide, index 25 is 26. The modulo caps the width at 60 to stay inside the 64
  // pixel page, which also means widths repeat from the 61st sprite on.
  for (size_t i = 0; i < sprites.size(); ++i) rects.push_back({sprites[i], 0, 0, static_cast<int>(1 + i % 60), 8});
  store.Atlas(name, 64, 64, 0xffffffffu, rects);
}

}  // namespace

// No scene is loaded here, so `loaded` starts empty and a test can still add clips or films before
// its first Load.
SceneTest::SceneTest() {
  t->SetSceneLoadedHook([this](const std::string& name) { loaded.push_back(name); });
  UiInput::Install(*t.engine);

  WriteFixtureRoster(res, "Animal/Test/", 20);
  for (int i = 1; i <= 4; ++i) store.Clip("Sounds/BGM/Dormelo_" + std::to_string(i), 3);
  store.Clip("Sounds/Lobby/Dormelo_5", 3);
  for (const char* s : {"click", "drag", "char"}) store.Clip("Sounds/Test/" + std::string(s), 0.2f);

  std::vector<std::string> digits, letters;
  for (int d = 0; d < 10; ++d) digits.push_back("num_glow_0" + std::to_string(d));
  for (char c = 'a'; c <= 'z'; ++c) letters.push_back(std::string("alpha_") + c + "_glow");
  WriteAtlas(store, "numbers", digits);
  WriteAtlas(store, "alphabat", letters);
  WriteAtlas(store, "BG", {"bg_paper_02", "bg_paper_03"});

  // The panels as far as the scenes see them: open exactly while their body is active. The settings body has
  // a close button at the top right.
  Write("UI/Canvas_Setting.json", R"({"root": {"id": "setting", "name": "Canvas_Setting", "components": [
    {"type": "Canvas", "sortingOrder": 10}, {"type": "UiRect"}, {"type": "Setting", "obj_setting": {"ref": "body"}}],
    "children": [{"id": "body", "name": "SettingBody", "active": false,
      "components": [{"type": "UiRect", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]}],
      "children": [{"name": "SettingClose", "components": [{"type": "UiRect", "sizeDelta": [120, 120], "anchoredPosition": [840, 420]},
        {"type": "UiImage"}, {"type": "Button", "target": {"ref": "setting"}, "message": "CloseSetting"}]}]}]}})");
  Write("UI/Canvas_vorlekAds_android.json", R"({"root": {"name": "Canvas_vorlekAds_android", "components": [
    {"type": "VorlekAdsController", "obj_vorlekAds": {"ref": "body"}}],
    "children": [{"id": "body", "name": "PromoBody", "active": false}]}})");

  for (const char* scene : {"Main", "Play"}) {
    // copy_file does not create missing parent folders, so the target folder has to exist first.
    std::filesystem::create_directories(res / "Scenes");
    std::filesystem::copy_file(Fixtures() / "Scenes" / (std::string(scene) + ".json"),
                               res / "Scenes" / (std::string(scene) + ".json"),
                               std::filesystem::copy_options::overwrite_existing);
  }
}

void SceneTest::WriteClip(const std::string& path, float seconds) { store.Clip(path, seconds); }

void SceneTest::WriteFilm(const std::string& path, int frames, double fps) { store.Film(path, frames, fps); }

// The text is parsed before the new scene is made, so malformed JSON leaves the current scene in
// place. ASSERT_TRUE leaves only this function: the calling test carries on with the failure
// recorded.
void SceneTest::BuildScene(const std::string& name, const std::string& json) {
  std::string err;
  auto tmpl = Template::FromText(json, name + ".json", &err);
  ASSERT_TRUE(tmpl) << err;
  t->NewScene(name);
  SceneLoader::BuildScene(*tmpl);
}

void SceneTest::Load(const std::string& name) { ASSERT_TRUE(t->LoadSceneNow(name)) << name; }

// The event is queued before the step so that this one frame picks it up.
void SceneTest::Down(Vec2 at) {
  t->GetInput().Queue(Input::EventKind::Down, at);
  Frames(1);
}

void SceneTest::Up(Vec2 at) {
  t->GetInput().Queue(Input::EventKind::Up, at);
  Frames(1);
}

// Press and release fall in separate frames, so a tap advances time by two frames.
void SceneTest::Tap(Vec2 at) {
  Down(at);
  Up(at);
}

// Takes three frames, with a single jump from start to end and no points between.
void SceneTest::Drag(Vec2 from, Vec2 to) {
  Down(from);
  t->GetInput().Queue(Input::EventKind::Move, to);
  Frames(1);
  Up(to);
}

// Uses EXPECT because ASSERT macros need a void function. On failure the caller gets a default
// Vec2 and continues.
Vec2 SceneTest::ScreenOf(const std::string& objectName) {
  SceneObject* o = Find(objectName);
  EXPECT_NE(o, nullptr) << objectName;
  if (!o) return {};
  auto p = ScreenPointOfObject(o);
  EXPECT_TRUE(p.has_value()) << objectName;
  return p.value_or(Vec2{});
}

// Depth first, parent before children: with duplicate names, a match deep under an earlier sibling
// wins over a later sibling. Active state is not checked.
static SceneObject* FindAnywhere(SceneObject* o, const std::string& name) {
  if (o->name == name) return o;
  for (auto& c : o->Children())
    if (SceneObject* f = FindAnywhere(c.get(), name)) return f;
  return nullptr;
}

SceneObject* SceneTest::Find(const std::string& name) {
  for (auto& scene : t->Scenes())
    for (auto& root : scene->Roots())
      if (!root->IsDestroyed())
        if (SceneObject* f = FindAnywhere(root.get(), name)) return f;
  return nullptr;
}

AudioSource* SceneTest::Music() {
  SoundController* sc = SoundController::Instance();
  if (!sc) return nullptr;
  for (AudioSource* s : sc->Sources())
    if (s->GameObject()->name == "BGM") return s;
  return nullptr;
}

// Clips are compared by pointer, so a separately loaded copy of the same sound does not match.
std::vector<AudioSource*> SceneTest::Playing(const std::shared_ptr<const AudioClip>& clip) {
  std::vector<AudioSource*> out;
  if (SoundController* sc = SoundController::Instance())
    for (AudioSource* s : sc->Sources())
      if (s->GetClip() == clip && s->IsPlaying()) out.push_back(s);
  return out;
}

std::shared_ptr<const AudioClip> SceneTest::Clip(const std::string& path) {
  return t->GetResources().Load<AudioClip>(path);
}

}  // namespace bt::test
