#include "scenes/SceneTest.h"


#include <fstream>

#include "core/GameEnvironment.h"
#include "core/SoundController.h"
#include "core/SpriteManager.h"
#include "platform/audio/WavWriter.h"
#include "platform/engine/SceneLoader.h"
#include "platform/engine/SceneObject.h"
#include "platform/ui/UiInput.h"
#include "platform/ui/UiRect.h"
#include "support/FixtureAnimal.h"
#include "support/TestPng.h"

namespace bt::test {

namespace {

void WriteWav(const std::filesystem::path& file, float seconds) {
  std::filesystem::create_directories(file.parent_path());
  const int rate = 8000;
  std::vector<float> samples(static_cast<size_t>(seconds * rate), 0.05f);
  WavWriter w;
  w.Open(file, rate, 1);
  w.Write(samples.data(), static_cast<int>(samples.size()));
  w.Close();
}

// One white page; every sprite is a distinct width so that a test can tell them apart by size too.
void WriteAtlas(const std::filesystem::path& root, const std::string& name, const std::vector<std::string>& sprites) {
  const auto dir = root / "Atlas";
  std::filesystem::create_directories(dir);
  test::WriteSolidPng(dir / (name + ".png"), 64, 64, 255, 255, 255);
  std::string body;
  for (size_t i = 0; i < sprites.size(); ++i)
    body += (i ? ", \"" : "\"") + sprites[i] + "\": {\"x\": 0, \"y\": 0, \"w\": " + std::to_string(1 + i % 60) +
            ", \"h\": 8}";
  std::ofstream(dir / (name + ".json")) << "{\"page\": \"" << name << ".png\", \"sprites\": {" << body << "}}";
}

}  // namespace

SceneTest::SceneTest() {
  GameEnvironment::ResetForTests();
  SpriteManager::ResetForTests();
  AdSdk::SetInstance(sdk);
  res = t.dir / "res";
  std::filesystem::create_directories(res);
  t->GetResources().SetRoot(res);
  t->GetResources().ClearCache();
  t->SetSceneLoadedHook([this](const std::string& name) { loaded.push_back(name); });
  UiInput::Install(*t.engine);

  WriteFixtureRoster(res, "Animal/Test/", 20);
  for (int i = 1; i <= 4; ++i) WriteWav(res / ("Sounds/BGM/Dormelo_" + std::to_string(i) + ".wav"), 3);
  WriteWav(res / "Sounds/Lobby/Dormelo_5.wav", 3);
  for (const char* s : {"click", "drag", "char"}) WriteWav(res / "Sounds/Test" / (std::string(s) + ".wav"), 0.2f);

  std::vector<std::string> digits, letters;
  for (int d = 0; d < 10; ++d) digits.push_back("num_glow_0" + std::to_string(d));
  for (char c = 'a'; c <= 'z'; ++c) letters.push_back(std::string("alpha_") + c + "_glow");
  WriteAtlas(res, "numbers", digits);
  WriteAtlas(res, "alphabat", letters);
  WriteAtlas(res, "BG", {"bg_paper_02", "bg_paper_03"});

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
    std::filesystem::create_directories(res / "Scenes");
    std::filesystem::copy_file(Fixtures() / "Scenes" / (std::string(scene) + ".json"),
                               res / "Scenes" / (std::string(scene) + ".json"),
                               std::filesystem::copy_options::overwrite_existing);
  }
}

SceneTest::~SceneTest() {
  t.engine.reset();
  AdSdk::SetInstance(nullptr);
  GameEnvironment::ResetForTests();
  SpriteManager::ResetForTests();
}

void SceneTest::Write(const std::string& path, const std::string& text) {
  const auto file = res / path;
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file) << text;
}

void SceneTest::WriteClip(const std::string& path, float seconds) { WriteWav(res / (path + ".wav"), seconds); }

void SceneTest::WriteFilm(const std::string& path, int frames, double fps) {
  const auto manifest = res / (path + ".json");
  std::filesystem::create_directories(manifest.parent_path());
  test::WriteSolidPng(manifest.parent_path() / "frame.png", 8, 8, 0, 0, 0, 0);
  std::string list;
  for (int i = 0; i < frames; ++i) list += i ? ", \"frame.png\"" : "\"frame.png\"";
  std::ofstream(manifest) << "{\"fps\": " << fps << ", \"width\": 8, \"height\": 8, \"frames\": [" << list << "]}";
}

void SceneTest::BuildScene(const std::string& name, const std::string& json) {
  std::string err;
  auto tmpl = Template::FromText(json, name + ".json", &err);
  ASSERT_TRUE(tmpl) << err;
  t->NewScene(name);
  SceneLoader::BuildScene(*tmpl);
}

void SceneTest::Load(const std::string& name) { ASSERT_TRUE(t->LoadSceneNow(name)) << name; }

void SceneTest::Down(Vec2 at) {
  t->GetInput().Queue(Input::EventKind::Down, at);
  Frames(1);
}

void SceneTest::Up(Vec2 at) {
  t->GetInput().Queue(Input::EventKind::Up, at);
  Frames(1);
}

void SceneTest::Tap(Vec2 at) {
  Down(at);
  Up(at);
}

void SceneTest::Drag(Vec2 from, Vec2 to) {
  Down(from);
  t->GetInput().Queue(Input::EventKind::Move, to);
  Frames(1);
  Up(to);
}

Vec2 SceneTest::ScreenOf(const std::string& objectName) {
  SceneObject* o = Find(objectName);
  EXPECT_NE(o, nullptr) << objectName;
  if (!o) return {};
  auto p = ScreenPointOfObject(o);
  EXPECT_TRUE(p.has_value()) << objectName;
  return p.value_or(Vec2{});
}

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
