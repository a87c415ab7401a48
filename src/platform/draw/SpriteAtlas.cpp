#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <atomic>
#include <fstream>

#include "platform/draw/Sprite.h"
#include "platform/engine/Engine.h"
#include "platform/engine/JsonFile.h"
#include "platform/engine/Log.h"
#include "platform/engine/Resources.h"
#include "platform/engine/TypeRegistry.h"

namespace bt {

namespace {
std::atomic<uint64_t> gNextAtlasId{1};

const bool gRegistered = [] {
  Resources::RegisterLoader<SpriteAtlas>(".json", [](const std::filesystem::path& f, std::string* e) { return SpriteAtlas::Load(f, e); });
  return true;
}();

bool Fail(std::string* error, const std::filesystem::path& file, const std::string& reason) {
  if (error) *error = file.string() + ": " + reason;
  return false;
}

bool ReadInt(const Json& j, const char* key, int& out) {
  auto it = j.find(key);
  if (it == j.end() || !it->is_number_integer()) return false;
  const auto v = it->get<long long>();
  if (v < -(1 << 24) || v > (1 << 24)) return false;
  out = static_cast<int>(v);
  return true;
}

// The page lives next to the manifest; a name that climbs out of the folder is refused.
bool SafePageName(const std::string& name) {
  if (name.empty() || name.front() == '/' || name.find('\\') != std::string::npos) return false;
  for (auto& part : std::filesystem::path(name))
    if (part == "..") return false;
  return true;
}
}  // namespace

namespace {
// Width and height from a PNG's header, without decoding it; false if the file is not a PNG.
bool PngSize(const std::filesystem::path& file, int& w, int& h) {
  std::ifstream in(file, std::ios::binary);
  unsigned char b[24] = {};
  if (!in.read(reinterpret_cast<char*>(b), sizeof b)) return false;
  static const unsigned char sig[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  if (!std::equal(sig, sig + 8, b) || !std::equal(b + 12, b + 16, "IHDR")) return false;
  auto be = [&](int i) { return (static_cast<uint32_t>(b[i]) << 24) | (b[i + 1] << 16) | (b[i + 2] << 8) | b[i + 3]; };
  const uint32_t pw = be(16), ph = be(20);
  if (pw == 0 || ph == 0 || pw > (1u << 15) || ph > (1u << 15)) return false;
  w = static_cast<int>(pw);
  h = static_cast<int>(ph);
  return true;
}

SDL_Surface* Decode(const std::string& file, std::string& error) {
  SDL_Surface* raw = IMG_Load(file.c_str());
  if (!raw) {
    error = SDL_GetError();
    return nullptr;
  }
  // PNGs with alpha decode as ABGR8888, which drawing reads as it is; only other layouts are converted.
  const Uint32 f = raw->format->format;
  if ((f == SDL_PIXELFORMAT_ARGB8888 || f == SDL_PIXELFORMAT_ABGR8888) && !SDL_MUSTLOCK(raw)) return raw;
  SDL_Surface* page = SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_ARGB8888, 0);
  SDL_FreeSurface(raw);
  if (!page) error = SDL_GetError();
  return page;
}
}  // namespace

SDL_Surface* SpriteAtlas::Page() const {
  if (page_ || pageFailed_) return page_;
  std::string error;
  page_ = Decode(pageFile_, error);
  if (page_ && (page_->w != pageW_ || page_->h != pageH_)) {
    SDL_FreeSurface(page_);
    page_ = nullptr;
    error = "its size changed since the atlas was loaded";
  }
  if (!page_) {
    pageFailed_ = true;
    Log::Write(path_ + ": page " + std::filesystem::path(pageFile_).filename().string() + " cannot be loaded (" + error + ")");
  }
  return page_;
}

void SpriteAtlas::ReleasePage() const {
  if (page_) SDL_FreeSurface(page_);
  page_ = nullptr;
}

SDL_Surface* Sprite::Picture() const {
  if (surface) return surface;
  return atlas ? atlas->Page() : nullptr;
}

SpriteAtlas::SpriteAtlas() : id_(gNextAtlasId++) { (void)gRegistered; }

SpriteAtlas::~SpriteAtlas() {
  if (page_) SDL_FreeSurface(page_);
}

std::shared_ptr<SpriteAtlas> SpriteAtlas::Load(const std::filesystem::path& manifest, std::string* error) {
  Json doc;
  if (!ReadJsonFile(manifest, doc, error)) return nullptr;
  if (!doc.is_object()) { Fail(error, manifest, "expected an object with \"page\" and \"sprites\""); return nullptr; }
  auto pageIt = doc.find("page");
  if (pageIt == doc.end() || !pageIt->is_string()) { Fail(error, manifest, "\"page\" must name the page image"); return nullptr; }
  const std::string pageName = pageIt->get<std::string>();
  if (!SafePageName(pageName)) { Fail(error, manifest, "page '" + pageName + "' leaves the atlas folder"); return nullptr; }
  const auto pageFile = manifest.parent_path() / pageName;

  auto atlas = std::make_shared<SpriteAtlas>();
  atlas->path_ = manifest.string();
  atlas->pageFile_ = pageFile.string();
  std::error_code ec;
  if (!std::filesystem::is_regular_file(pageFile, ec)) { Fail(error, manifest, "page " + pageName + " cannot be loaded (no such file)"); return nullptr; }
  if (!PngSize(pageFile, atlas->pageW_, atlas->pageH_)) {
    // Not a PNG we can size from its header: decode it now.
    std::string why;
    atlas->page_ = Decode(atlas->pageFile_, why);
    if (!atlas->page_) { Fail(error, manifest, "page " + pageName + " cannot be loaded (" + why + ")"); return nullptr; }
    atlas->pageW_ = atlas->page_->w;
    atlas->pageH_ = atlas->page_->h;
  }
  const int pw = atlas->pageW_, ph = atlas->pageH_;

  int declared = 0;
  if (doc.contains("width") && (!ReadInt(doc, "width", declared) || declared != pw)) {
    Fail(error, manifest, "\"width\" does not match the page (" + std::to_string(pw) + " px)");
    return nullptr;
  }
  if (doc.contains("height") && (!ReadInt(doc, "height", declared) || declared != ph)) {
    Fail(error, manifest, "\"height\" does not match the page (" + std::to_string(ph) + " px)");
    return nullptr;
  }
  auto spritesIt = doc.find("sprites");
  if (spritesIt == doc.end() || !spritesIt->is_object()) { Fail(error, manifest, "\"sprites\" must be an object of named rectangles"); return nullptr; }
  for (auto& [name, e] : spritesIt->items()) {
    auto s = std::make_shared<Sprite>();
    s->name = name;
    s->atlas = atlas.get();
    if (!e.is_object() || !ReadInt(e, "x", s->x) || !ReadInt(e, "y", s->y) || !ReadInt(e, "w", s->w) || !ReadInt(e, "h", s->h)) {
      Fail(error, manifest, "sprite '" + name + "' needs whole numbers x, y, w, h");
      return nullptr;
    }
    if (s->w <= 0 || s->h <= 0 || s->x < 0 || s->y < 0 || s->x + s->w > pw || s->y + s->h > ph) {
      Fail(error, manifest, "sprite '" + name + "' lies outside the " + std::to_string(pw) + "x" + std::to_string(ph) + " page");
      return nullptr;
    }
    if (auto p = e.find("pivot"); p != e.end()) {
      if (!p->is_array() || p->size() != 2 || !(*p)[0].is_number() || !(*p)[1].is_number()) {
        Fail(error, manifest, "sprite '" + name + "': \"pivot\" must be [x, y]");
        return nullptr;
      }
      float px = 0, py = 0;
      if (!JsonFloat((*p)[0], px) || !JsonFloat((*p)[1], py)) {
        Fail(error, manifest, "sprite '" + name + "': \"pivot\" is out of range");
        return nullptr;
      }
      s->pivot = Vec2(px, py);
    }
    if (auto p = e.find("ppu"); p != e.end()) {
      if (!JsonFloat(*p, s->ppu) || !(s->ppu > 0)) {
        Fail(error, manifest, "sprite '" + name + "': \"ppu\" must be a positive number");
        return nullptr;
      }
    }
    atlas->sprites_.emplace(name, std::move(s));
  }
  return atlas;
}

std::shared_ptr<const Sprite> SpriteAtlas::Find(std::string_view name) const {
  auto it = sprites_.find(std::string(name));
  if (it == sprites_.end()) return nullptr;
  // Aliasing: whoever holds the sprite holds the atlas, so the page outlives every use of it.
  if (auto self = weak_from_this().lock()) return std::shared_ptr<const Sprite>(self, it->second.get());
  return it->second;
}

std::shared_ptr<const Sprite> FindSprite(std::string_view reference, std::string* error) {
  const auto hash = reference.find('#');
  if (hash == std::string_view::npos || hash == 0 || hash + 1 == reference.size()) {
    if (error) *error = "expected a sprite \"Atlas/Name#sprite\"";
    return nullptr;
  }
  const std::string atlasPath(reference.substr(0, hash));
  auto atlas = Engine::Get().GetResources().Load<SpriteAtlas>(atlasPath);
  if (!atlas) {
    if (error) *error = "atlas not found: '" + atlasPath + "'";
    return nullptr;
  }
  auto sprite = atlas->Find(reference.substr(hash + 1));
  if (!sprite && error) *error = "no sprite '" + std::string(reference.substr(hash + 1)) + "' in atlas '" + atlasPath + "'";
  return sprite;
}

bool FieldCodec<std::shared_ptr<const Sprite>, void>::Read(const Json& j, std::shared_ptr<const Sprite>& out, LoadContext&, std::string& err) {
  if (j.is_null()) { out = nullptr; return true; }
  if (!j.is_string()) { err = "expected a sprite \"Atlas/Name#sprite\""; return false; }
  out = FindSprite(j.get<std::string>(), &err);
  return out != nullptr;
}

}  // namespace bt
