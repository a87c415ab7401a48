/*
 * Feeds arbitrary bytes to a chosen loader and, where something loads, uses it through the engine
 * or the mixer, so that damage which gets past parsing is met in play too. Feed picks the route:
 * some kinds are parsed from memory, others are first written to a work folder because they load
 * from a path. Mutate derives damaged variants of a file from a seed number. With
 * BEDTIME_LIBFUZZER defined there is also libFuzzer's entry point, which keeps one engine for the
 * whole run; the scene, clip and animator routes therefore switch to a new scene when they are
 * done.
 */
#include "fuzz/LoaderFuzz.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "platform/anim/AnimationClip.h"
#include "platform/anim/Animator.h"
#include "platform/anim/AnimatorController.h"
#include "platform/anim/ClipAnimation.h"
#include "platform/audio/AudioClip.h"
#include "platform/audio/Mixer.h"
#include "platform/audio/VorbisStream.h"
#include "platform/draw/Sprite.h"
#include "platform/draw/SpriteAtlas.h"
#include "platform/engine/Config.h"
#include "platform/engine/Engine.h"
#include "platform/engine/JsonFile.h"
#include "platform/engine/Prefs.h"
#include "platform/engine/SceneLoader.h"
#include "platform/engine/SceneObject.h"
#include "platform/runner/Script.h"
#include "platform/video/FilmClip.h"

namespace bt::fuzz {
namespace {

namespace fs = std::filesystem;

// A 2x2 RGBA picture: the page or frame beside a fuzzed manifest.
const unsigned char kTinyPng[] = {
    0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00, 0x00,
    0x02, 0x00, 0x00, 0x00, 0x02, 0x08, 0x06, 0x00, 0x00, 0x00, 0x72, 0xb6, 0x0d, 0x24, 0x00, 0x00, 0x00, 0x11, 0x49,
    0x44, 0x41, 0x54, 0x78, 0x9c, 0x63, 0xf8, 0xdf, 0xc0, 0xf0, 0x1f, 0x84, 0x19, 0x60, 0x0c, 0x00, 0x5a, 0xca, 0x09,
    0xf9, 0xef, 0xae, 0x6a, 0xa1, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};

// The folder is made on the first call and kept for the process; the process id in its name keeps
// parallel runs apart.
const fs::path& WorkDir() {
  static const fs::path dir = [] {
    // On Linux /dev/shm lives in memory, so rewriting a file for each input need not touch the
    // disk.
    const fs::path base = fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
    fs::path d = base / ("bedtime-fuzz-" + std::to_string(::getpid()));
    fs::create_directories(d);
    std::ofstream(d / "page.png", std::ios::binary).write(reinterpret_cast<const char*>(kTinyPng), sizeof kTinyPng);
    // The same picture under two more names, for a film manifest that lists its frames as numbered
    // files.
    fs::copy_file(d / "page.png", d / "000.png", fs::copy_options::overwrite_existing);
    fs::copy_file(d / "page.png", d / "001.png", fs::copy_options::overwrite_existing);
    return d;
  }();
  return dir;
}

// Replaces the previous file of that name, so a name serves one input at a time. The stream is a
// temporary that closes at the end of its statement, so the bytes are written out before a loader
// opens the path.
fs::path WriteFile(const std::string& name, const std::string& bytes) {
  const fs::path p = WorkDir() / name;
  std::ofstream(p, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return p;
}

// Frame lengths that reach what a steady 60 Hz never does: a tiny step and stalls that wrap a clip many
// times at once (kept to seconds: the engine mixes sound for every step).
void Play(SceneObject* root, Animator* animator) {
  Engine& e = Engine::Get();
  const float steps[] = {1 / 60.f, 1 / 60.f, 1e-7f, 1 / 60.f, 0.5f, 1 / 60.f, 2.0f, 1 / 60.f};
  int i = 0;
  for (float dt : steps) {
    // Sets one trigger before each step, taking the parameters in turn: with three of them the
    // eight steps set 0, 1, 2, 0, 1, 2, 0, 1. The test for an empty list also keeps the remainder
    // from dividing by zero.
    if (animator && animator->controller && !animator->controller->parameters.empty())
      animator->SetTrigger(
          animator->controller->parameters[static_cast<size_t>(i++) % animator->controller->parameters.size()]);
    e.Step(dt);
  }
  (void)root;
}

// Children named after a clip's curve paths, so that its curves bind and play.
void AddPaths(SceneObject* root, const AnimationClip& clip) {
  // Counts path parts over all curves of the clip, found or created, and stops at the 65th, so
  // that a damaged clip with very many or very deep paths cannot build a huge tree.
  int made = 0;
  for (const auto& c : clip.curves) {
    SceneObject* at = root;
    for (const auto& part : fs::path(c.path)) {
      if (++made > 64) return;
      SceneObject* next = nullptr;
      for (auto& ch : at->Children())
        if (ch->name == part.string()) next = ch.get();
      // Reuses a child of that name, so the paths a/b and a/c share one a.
      at = next ? next : Engine::Get().CreateObject(part.string(), at);
    }
  }
}

std::string FeedScene(const std::string& bytes) {
  std::string err;
  auto file = Template::FromText(bytes, "fuzz.json", &err);
  if (!file) return err;
  // The same text is built both as a scene and as a template, since the two go through different
  // builders.
  SceneLoader::BuildScene(*file);
  SceneLoader::BuildTemplate(*file, nullptr);
  Engine::Get().Step(1 / 60.f);
  Engine::Get().NewScene("fuzz");
  return "";
}

// Bytes can be refused twice, as text that is not JSON or as JSON that is not a valid clip; either
// reason is returned.
std::string FeedClip(const std::string& bytes) {
  Json j;
  std::string err;
  if (!ParseJson(bytes, "fuzz.anim.json", j, &err)) return err;
  auto clip = AnimationClip::FromJson(j, "fuzz.anim.json", "fuzz", &err);
  if (!clip) return err;
  SceneObject* root = Engine::Get().CreateObject("fuzz");
  // The children are made before the player starts, so that the curve paths have something to
  // find.
  AddPaths(root, *clip);
  auto* player = root->AddComponent<ClipAnimation>();
  player->SetClips({clip});
  player->Play(clip->name);
  Play(root, nullptr);
  Engine::Get().NewScene("fuzz");
  return "";
}

std::string FeedAnimator(const std::string& bytes) {
  Json j;
  std::string err;
  if (!ParseJson(bytes, "fuzz.controller.json", j, &err)) return err;
  auto graph = AnimatorController::FromJson(j, "fuzz.controller.json", &err);
  if (!graph) return err;
  SceneObject* root = Engine::Get().CreateObject("fuzz");
  for (const auto& st : graph->states)
    if (st.clip) AddPaths(root, *st.clip);
  auto* animator = root->AddComponent<Animator>();
  animator->SetController(graph);
  Play(root, animator);
  // Triggers may not lead to all states, so the second round begins in the last one. An empty
  // graph has no last state to ask for.
  if (!graph->states.empty()) animator->Play(graph->states.back().name, 0.5f);
  Play(root, animator);
  Engine::Get().NewScene("fuzz");
  return "";
}

// Plays a clip that loaded through a mixer for a few buffers, looping, so that streaming and the loop seam
// meet the damage too.
void PlayClip(const std::shared_ptr<AudioClip>& clip) {
  Mixer m;
  const auto v = m.CreateVoice();
  m.SetClip(v, clip);
  m.SetLoop(v, true);
  m.Play(v);
  // Room for 2048 stereo frames. Four renders make 8192 frames, so a clip shorter than that in
  // output frames passes its loop seam.
  std::vector<float> out(2 * 2048);
  for (int i = 0; i < 4; ++i) m.Render(out.data(), 2048);
}

// Random bytes almost never carry right page checksums, so the checksums are also put right, to let the
// decoder itself meet the damage; each version is loaded whole and streamed.
std::string FeedOgg(const std::string& bytes) {
  // A copy, because the second pass writes new checksums into it.
  std::vector<uint8_t> b(bytes.begin(), bytes.end());
  std::string first;
  for (int pass = 0; pass < 2; ++pass) {
    if (pass == 1) {
      // Walks the Ogg pages: a header of 27 bytes whose last byte counts the segments, a table
      // with their lengths, then the data. Two segments of 255 and 10 bytes make 27 + 2 + 265 =
      // 294. The walk stops at a page that would run past the end and leaves the rest as it is.
      for (size_t pos = 0; pos + 27 <= b.size();) {
        size_t size = 27 + b[pos + 26];
        if (pos + size > b.size()) break;
        for (size_t i = 0; i < b[pos + 26] && pos + 27 + i < b.size(); ++i) size += b[pos + 27 + i];
        if (pos + size > b.size()) break;
        const uint32_t crc = VorbisStream::PageChecksum(b.data() + pos, size);
        // The checksum sits in bytes 22 to 25 of the header, lowest byte first: 0x12345678 is
        // stored as 78 56 34 12.
        for (int k = 0; k < 4; ++k) b[pos + 22 + k] = static_cast<uint8_t>(crc >> (8 * k));
        pos += size;
      }
    }
    for (float streamAbove : {1e9f, 0.0f}) {
      std::string err;
      auto clip = AudioClip::OggFromMemory(b.data(), b.size(), "fuzz.ogg", &err, streamAbove);
      if (clip) PlayClip(clip);
      // Only the unrepaired bytes loaded whole decide the result, so the caller gets the error of
      // the input it passed in.
      if (pass == 0 && streamAbove > 1) first = clip ? "" : err;
    }
  }
  return first;
}

std::string LoadAtlas(const fs::path& manifest) {
  std::string err;
  auto atlas = SpriteAtlas::Load(manifest, &err);
  if (!atlas) return err;
  // Asks for the page too, so that the picture is read and not just the manifest; the Png case of
  // Feed depends on this.
  atlas->Page();
  return "";
}

std::string LoadFilm(const fs::path& manifest) {
  std::string err;
  auto film = FilmClip::Load(manifest, &err);
  if (!film) return err;
  // Three frames are requested however many the manifest lists, so a film with one frame is also
  // asked for indices past its end.
  for (size_t i = 0; i < 3; ++i) film->FrameSprite(i);
  return "";
}

}  // namespace

// A new loader needs a row here to be found by name and iterated over, and a case in Feed to do
// anything.
const std::vector<LoaderKind>& Loaders() {
  static const std::vector<LoaderKind> all = {
      {Loader::Scene, "scene"}, {Loader::Clip, "clip"},     {Loader::Animator, "animator"}, {Loader::Atlas, "atlas"},
      {Loader::Film, "film"},   {Loader::Config, "config"}, {Loader::Png, "png"},           {Loader::Wav, "wav"},
      {Loader::Ogg, "ogg"},     {Loader::Prefs, "prefs"},   {Loader::Script, "script"},
  };
  return all;
}

// The pointer leads into the static table and stays valid; a name that matches no row exactly
// gives null.
const LoaderKind* FindLoader(std::string_view name) {
  for (const auto& k : Loaders())
    if (name == k.name) return &k;
  return nullptr;
}

std::string Feed(Loader loader, const std::string& bytes) {
  std::string err;
  switch (loader) {
    case Loader::Scene: return FeedScene(bytes);
    case Loader::Clip: return FeedClip(bytes);
    case Loader::Animator: return FeedAnimator(bytes);
    case Loader::Atlas: return LoadAtlas(WriteFile("atlas.json", bytes));
    case Loader::Film: return LoadFilm(WriteFile("film.json", bytes));
    case Loader::Png: {
      // The bytes become the page of a fixed atlas and the frame of a fixed film, so both users of
      // a picture meet them. The film is tried even when the atlas fails; if both fail, the atlas
      // error is returned.
      WriteFile("fuzz.png", bytes);
      err = LoadAtlas(
          WriteFile("png-atlas.json", R"({"page": "fuzz.png", "sprites": {"a": {"x": 0, "y": 0, "w": 1, "h": 1}}})"));
      const std::string film =
          LoadFilm(WriteFile("png-film.json", R"({"fps": 10, "width": 2, "height": 2, "frames": ["fuzz.png"]})"));
      return err.empty() ? film : err;
    }
    case Loader::Config: {
      Config config;
      if (!config.LoadFile(WriteFile("config.json", bytes))) return "";  // its reason is the log line
      // Reads a list and a number back, as a damaged file may hold other types under these keys.
      config.GetStringList("links.allowedHosts");
      config.GetNumber("ads.loadDelaySeconds", 0);
      return "";
    }
    case Loader::Wav: {
      auto clip = AudioClip::FromMemory(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), "fuzz.wav", &err);
      if (clip) PlayClip(clip);
      return clip ? "" : err;
    }
    case Loader::Ogg: return FeedOgg(bytes);
    case Loader::Prefs: {
      const fs::path file = WriteFile("prefs.txt", bytes);
      Prefs prefs(file);
      // Flips one value, 1 to 0 or anything else but 0 to 0 as well, so that writing on top of
      // damaged contents is tried too.
      const int bgm = prefs.GetInt("BGM", 1);
      prefs.SetInt("BGM", bgm ? 0 : 1);
      return "";
    }
    case Loader::Script: return Script::Parse(bytes, "fuzz.txt", err) ? "" : err;
  }
  return "";
}

// The same text and seed give the same result, so a failing seed can be replayed: the generator's
// sequence is fixed by the C++ standard and no library distribution is involved.
std::string Mutate(std::string s, unsigned seed) {
  std::mt19937 rng(seed);
  static const char alphabet[] = "{}[]\":,0123456789.-eE truefalsnl\\/#\n\x00\xff";
  const int edits = 1 + static_cast<int>(rng() % 6);
  for (int k = 0; k < edits; ++k) {
    // An earlier erase may have emptied the text, and a remainder by size zero is undefined.
    if (s.empty()) s = "{";
    const size_t pos = rng() % s.size();
    switch (rng() % 5) {
      // The size of the literal includes its closing zero byte, hence the minus one; the zero
      // written out in the alphabet can still be drawn.
      case 0: s[pos] = alphabet[rng() % (sizeof alphabet - 1)]; break;
      case 1: s.erase(pos, 1 + rng() % 8); break;
      case 2: s.insert(pos, 1, alphabet[rng() % (sizeof alphabet - 1)]); break;
      // Flips one bit, which can turn '0' (0x30) into '1' (0x31) or 'p' (0x70).
      case 3: s[pos] = static_cast<char>(s[pos] ^ (1u << (rng() % 8))); break;
      default: {  // a copy of a piece elsewhere: repeats keys, nests brackets, duplicates chunks
        const size_t from = rng() % s.size();
        // Cut to what is left of the text: from position 8 of 10 bytes at most 2 are copied. One
        // edit adds 32 bytes at most, so six add no more than 192.
        const size_t len = std::min<size_t>(1 + rng() % 32, s.size() - from);
        s.insert(rng() % s.size(), s.substr(from, len));
        break;
      }
    }
  }
  return s;
}

}  // namespace bt::fuzz

#ifdef BEDTIME_LIBFUZZER
#include <cstdlib>

#include "support/TestEngine.h"

// One binary, one loader: BEDTIME_FUZZ_LOADER names it (scripts/fuzz sets it).
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Looked up once, on the first input. A missing or unknown name ends the process with status 2
  // instead of running without a target.
  static const bt::fuzz::LoaderKind* kind = [] {
    const char* name = std::getenv("BEDTIME_FUZZ_LOADER");
    const bt::fuzz::LoaderKind* k = name ? bt::fuzz::FindLoader(name) : nullptr;
    if (!k) {
      std::fprintf(stderr, "BEDTIME_FUZZ_LOADER must name a loader (scene, clip, animator, ...)\n");
      std::exit(2);
    }
    return k;
  }();
  // Never deleted; the static pointer keeps it reachable until the process ends, so leak detection
  // does not count it.
  static bt::test::TestEngine* engine = [] {
    auto* e = new bt::test::TestEngine();
    // Millions of log lines would only grow memory, and make libFuzzer look for leaks after every input.
    bt::Log::SetSink(nullptr);
    return e;
  }();
  (void)engine;
  // Built with the size, since the input may contain zero bytes.
  bt::fuzz::Feed(kind->loader, std::string(reinterpret_cast<const char*>(data), size));
  return 0;
}
#endif
