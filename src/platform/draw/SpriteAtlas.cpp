/*
 * Loads sprite atlases from JSON manifests and keeps their decoded pages, and the textures made
 * from them, within one memory budget shared by all atlases. Load checks the manifest and reads
 * the size from the PNG header; Page decodes the pixels when something draws, dropping the pages
 * and textures used longest ago to make room. A renderer that has uploaded a page calls
 * HeldAsTexture, which moves the bytes to the texture count, then DrawnFromTexture as it draws and
 * TextureFreed if it lets go by itself. The shared counts and the list of atlases are guarded by
 * one mutex, which is not recursive.
 */
#include <algorithm>
#include <atomic>
#include <fstream>
#include <mutex>
#include <new>
#include <optional>
#include <vector>

#include "platform/draw/SpriteAtlas.h"
#include "platform/draw/Png.h"
#include "platform/engine/Engine.h"
#include "platform/engine/JsonFile.h"
#include "platform/engine/Log.h"
#include "platform/engine/Resources.h"
#include "platform/engine/LoadContext.h"

namespace bt {

namespace {
std::atomic<uint64_t> gNextAtlasId{1};

// Exists for its initialiser, which registers Load as the loader of ".json" atlases.
const bool gRegistered = [] {
  Resources::RegisterLoader<SpriteAtlas>(
      ".json", [](const std::filesystem::path& f, std::string* e) { return SpriteAtlas::Load(f, e); });
  return true;
}();

bool Fail(std::string* error, const std::filesystem::path& file, const std::string& reason) {
  if (error) *error = file.string() + ": " + reason;
  return false;
}

// The limit of 2^24 either way keeps sums such as x + w in Load far from overflowing an int. On
// failure `out` keeps its value.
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
  // Joining a folder with a name that starts with '/' would drop the folder.
  if (name.empty() || name.front() == '/' || name.find('\\') != std::string::npos) return false;
  for (auto& part : std::filesystem::path(name))
    if (part == "..") return false;
  return true;
}
}  // namespace

namespace {
// The largest page the asset build makes; a page that says it is larger is refused from its header.
constexpr PngLimits kPageLimits{4096, 4096};

// Every decoded page, for the budget. The main thread draws, but a lock costs nothing next to a decode.
struct DecodedPages {
  std::mutex mutex;
  size_t budget = SpriteAtlas::kDefaultPageBudget;
  size_t used = 0;      // decoded and on the GPU
  size_t textures = 0;  // of it, on the GPU
  uint64_t uses = 0;
  // Holds an atlas once while it has a decoded page or at least one texture holder. The pointers
  // own nothing; the destructor takes its atlas off the list.
  std::vector<const SpriteAtlas*> atlases;
};
DecodedPages& Pages() {
  static DecodedPages* pages = new DecodedPages;  // atlases may outlive static destruction order
  return *pages;
}

// Four bytes a texel, widened before multiplying. A 4096 x 4096 page takes 64 MB, so the default
// budget holds four.
size_t PageBytes(int w, int h) { return static_cast<size_t>(w) * static_cast<size_t>(h) * 4; }

// Without an engine the result is ~0, which Page reads as "no current frame": then recent use
// protects no other atlas from being dropped.
uint64_t CurrentFrame() {
  Engine* e = Engine::Current();
  return e ? e->FrameCount() : ~0ull;
}

// Rounds up, so 1536 bytes read "2 kB".
std::string Megabytes(size_t bytes) {
  if (bytes < (size_t{1} << 20)) return std::to_string((bytes + 1023) >> 10) + " kB";
  return std::to_string((bytes + (1 << 20) - 1) >> 20) + " MB";
}

std::unique_ptr<Image> Decode(const std::string& file, std::string& error) {
  std::string why;
  std::optional<Image> im;
  try {
    im = LoadPng(file, &why, kPageLimits);
  } catch (const std::bad_alloc&) { why = "out of memory"; }
  if (!im) {
    // The reason without the file name: the caller names the atlas and the page.
    const std::string prefix = file + ": ";
    error = why.starts_with(prefix) ? why.substr(prefix.size()) : why;
    return nullptr;
  }
  return std::make_unique<Image>(std::move(*im));
}
}  // namespace

// The pointer is good only until the page is dropped: by ReleasePage, by HeldAsTexture, or by
// another atlas's Page making room.
const Image* SpriteAtlas::Page() const {
  DecodedPages& pages = Pages();
  std::unique_lock lock(pages.mutex);
  const uint64_t frame = CurrentFrame();
  // A failure is remembered like a decoded page, so a bad file is neither read nor logged again on
  // every draw.
  if (page_ || pageFailed_) {
    lastUse_ = ++pages.uses;
    lastUseFrame_ = frame;
    return page_.get();
  }
  const std::string pageName = std::filesystem::path(pageFile_).filename().string();
  const size_t bytes = PageBytes(pageW_, pageH_);
  // Tested before the loop below, so that a page that can never fit does not push out the others
  // first.
  if (bytes > pages.budget) {
    pageFailed_ = true;
    Log::Write(path_ + ": page " + pageName + " cannot be loaded (" + Megabytes(bytes) +
               " decoded, more than all pages may take: " + Megabytes(pages.budget) + ")");
    return nullptr;
  }
  // Least recently drawn first; what this frame drew stays, so that one frame never decodes a page twice.
  while (pages.used + bytes > pages.budget) {
    // Each turn drops one atlas's page and textures, which also takes it off the list, so the loop
    // ends. With a budget of 256 MB, 224 MB used and 64 MB wanted, dropping one 64 MB page leaves
    // 160 + 64 = 224 MB, which fits.
    const SpriteAtlas* oldest = nullptr;
    for (const SpriteAtlas* a : pages.atlases)
      if (a != this && (frame == ~0ull || a->lastUseFrame_ != frame) && (!oldest || a->lastUse_ < oldest->lastUse_))
        oldest = a;
    if (!oldest) break;
    oldest->DropPageLocked();
    oldest->DropTexturesLocked();
  }
  // What remains is in use this frame or belongs to this atlas. pageFailed_ stays false, so a
  // later frame tries again.
  if (pages.used + bytes > pages.budget) {
    if (!overBudgetLogged_) {
      overBudgetLogged_ = true;
      Log::Write(path_ + ": page " + pageName + " not drawn: the pages on screen take all of " +
                 Megabytes(pages.budget));
    }
    return nullptr;
  }
  std::string error;
  page_ = Decode(pageFile_, error);
  // Load checked the sprite rectangles against the header's size, and the budget counts by it, so
  // a page of another size cannot be used.
  if (page_ && (page_->width != pageW_ || page_->height != pageH_)) {
    page_.reset();
    error = "its size changed since the atlas was loaded";
  }
  if (page_)
    for (auto& [name, sprite] : sprites_) {
      if (sprite->w <= 0 || sprite->h <= 0 || sprite->x + sprite->w > page_->width ||
          sprite->y + sprite->h > page_->height)
        continue;
      const uint32_t first = page_->Row(sprite->y)[sprite->x];
      // Starts false if the first texel is not fully opaque, so a translucent single colour does
      // not count and its scan ends at once.
      bool same = Image::A(first) == 255;
      for (int y = sprite->y; same && y < sprite->y + sprite->h; ++y)
        for (int x = sprite->x; same && x < sprite->x + sprite->w; ++x) same = page_->Row(y)[x] == first;
      sprite->opaqueFill = same;
      // Worked out on the first decode only; the masks outlive the pixels, so ShowsIn still works
      // when the page is just a texture.
      if (!sprite->cellsKnown) {
        decltype(sprite->cells) cells{};
        for (int y = sprite->y; y < sprite->y + sprite->h; ++y) {
          const uint32_t* row = page_->Row(y);
          // ShowsIn uses the same rounding, and the two must stay alike or a sprite could be
          // skipped where it shows. In a sprite 100 texels high, row 50 falls in cell row 16.
          const int r = (y - sprite->y) * Sprite::kCells / sprite->h;
          for (int x = sprite->x; x < sprite->x + sprite->w; ++x)
            if (Image::A(row[x]) != 0) cells[static_cast<size_t>(r)] |= 1u << ((x - sprite->x) * Sprite::kCells / sprite->w);
        }
        sprite->cells = cells;
        sprite->cellsKnown = true;
      }
    }
  if (!page_) {
    pageFailed_ = true;
    Log::Write(path_ + ": page " + pageName + " cannot be loaded (" + error + ")");
    return nullptr;
  }
  pages.used += bytes;
  // With holders the atlas is on the list already.
  if (holders_.empty()) pages.atlases.push_back(this);
  lastUse_ = ++pages.uses;
  lastUseFrame_ = frame;
  return page_.get();
}

void SpriteAtlas::DropPageLocked() const {
  if (!page_) return;
  page_.reset();
  DecodedPages& pages = Pages();
  pages.used -= PageBytes(pageW_, pageH_);
  if (holders_.empty()) std::erase(pages.atlases, this);
}

void SpriteAtlas::DropTexturesLocked() const {
  if (holders_.empty()) return;
  DecodedPages& pages = Pages();
  const size_t bytes = PageBytes(pageW_, pageH_) * holders_.size();
  pages.used -= bytes;
  pages.textures -= bytes;
  // The list is emptied before the holders are called. They are called with the mutex held, so
  // DropTexture must not call TextureFreed or anything else here that locks it.
  std::vector<TextureHolder*> holders;
  holders.swap(holders_);
  if (!page_) std::erase(pages.atlases, this);
  for (TextureHolder* h : holders) h->DropTexture(*this);
}

void SpriteAtlas::HeldAsTexture(TextureHolder* holder) const {
  std::lock_guard lock(Pages().mutex);
  DecodedPages& pages = Pages();
  if (std::find(holders_.begin(), holders_.end(), holder) != holders_.end()) return;
  // Has to be read before the holder is added and the page freed, as both change the answer.
  const bool listed = page_ || !holders_.empty();
  holders_.push_back(holder);
  // The decoded bytes become the texture's: the budget made room for them when the page was decoded.
  const size_t bytes = PageBytes(pageW_, pageH_);
  if (page_) {
    page_.reset();
  } else {
    // Without decoded pixels to take over, the texture is new memory. Nothing is dropped here, so
    // the total may pass the budget until a later Page() makes room.
    pages.used += bytes;
  }
  pages.textures += bytes;
  if (!listed) pages.atlases.push_back(this);
  lastUse_ = ++pages.uses;
  lastUseFrame_ = CurrentFrame();
}

// Page() is not called when a texture is drawn, so without this stamp the texture would look old
// and could be dropped in mid-frame.
void SpriteAtlas::DrawnFromTexture() const {
  std::lock_guard lock(Pages().mutex);
  lastUse_ = ++Pages().uses;
  lastUseFrame_ = CurrentFrame();
}

void SpriteAtlas::TextureFreed(TextureHolder* holder) const {
  std::lock_guard lock(Pages().mutex);
  auto it = std::find(holders_.begin(), holders_.end(), holder);
  // A holder already removed by DropTexturesLocked is ignored, so its bytes are not subtracted
  // twice.
  if (it == holders_.end()) return;
  holders_.erase(it);
  DecodedPages& pages = Pages();
  const size_t bytes = PageBytes(pageW_, pageH_);
  pages.used -= bytes;
  pages.textures -= bytes;
  if (!page_ && holders_.empty()) std::erase(pages.atlases, this);
}

void SpriteAtlas::ReleasePage() const {
  std::lock_guard lock(Pages().mutex);
  DropPageLocked();
}

// A lower budget frees nothing at once; the next decode makes the room.
void SpriteAtlas::SetPageBudget(size_t bytes) {
  std::lock_guard lock(Pages().mutex);
  Pages().budget = bytes;
}

size_t SpriteAtlas::PageBudget() {
  std::lock_guard lock(Pages().mutex);
  return Pages().budget;
}

size_t SpriteAtlas::DecodedPageBytes() {
  std::lock_guard lock(Pages().mutex);
  return Pages().used - Pages().textures;
}

size_t SpriteAtlas::TexturePageBytes() {
  std::lock_guard lock(Pages().mutex);
  return Pages().textures;
}

SpriteAtlas::SpriteAtlas() : id_(gNextAtlasId++) { (void)gRegistered; }

// Holders are told while the atlas still exists, since DropTexture receives a reference to it.
SpriteAtlas::~SpriteAtlas() {
  std::lock_guard lock(Pages().mutex);
  DropPageLocked();
  DropTexturesLocked();
}

std::shared_ptr<SpriteAtlas> SpriteAtlas::Load(const std::filesystem::path& manifest, std::string* error) {
  Json doc;
  if (!ReadJsonFile(manifest, doc, error)) return nullptr;
  if (!doc.is_object()) {
    Fail(error, manifest, "expected an object with \"page\" and \"sprites\"");
    return nullptr;
  }
  auto pageIt = doc.find("page");
  if (pageIt == doc.end() || !pageIt->is_string()) {
    Fail(error, manifest, "\"page\" must name the page image");
    return nullptr;
  }
  const std::string pageName = pageIt->get<std::string>();
  if (!SafePageName(pageName)) {
    Fail(error, manifest, "page " + Log::Quote(pageName) + " leaves the atlas folder");
    return nullptr;
  }
  const auto pageFile = manifest.parent_path() / pageName;

  auto atlas = std::make_shared<SpriteAtlas>();
  atlas->path_ = manifest.string();
  atlas->pageFile_ = pageFile.string();
  std::error_code ec;
  if (!std::filesystem::is_regular_file(pageFile, ec)) {
    Fail(error, manifest, "page " + pageName + " cannot be loaded (no such file)");
    return nullptr;
  }
  // The size from the header: the pixels wait until something draws.
  std::string why;
  const auto header = ReadPngHeaderOf(pageFile, &why, kPageLimits);
  if (!header) {
    const std::string prefix = pageFile.string() + ": ";
    if (why.starts_with(prefix)) why = why.substr(prefix.size());
    Fail(error, manifest, "page " + pageName + " cannot be loaded (" + why + ")");
    return nullptr;
  }
  atlas->pageW_ = header->width;
  atlas->pageH_ = header->height;
  const int pw = atlas->pageW_, ph = atlas->pageH_;

  int declared = 0;
  // The size is optional in the manifest, but if given it must equal the header's.
  if (doc.contains("width") && (!ReadInt(doc, "width", declared) || declared != pw)) {
    Fail(error, manifest, "\"width\" does not match the page (" + std::to_string(pw) + " px)");
    return nullptr;
  }
  if (doc.contains("height") && (!ReadInt(doc, "height", declared) || declared != ph)) {
    Fail(error, manifest, "\"height\" does not match the page (" + std::to_string(ph) + " px)");
    return nullptr;
  }
  auto spritesIt = doc.find("sprites");
  if (spritesIt == doc.end() || !spritesIt->is_object()) {
    Fail(error, manifest, "\"sprites\" must be an object of named rectangles");
    return nullptr;
  }
  for (auto& [name, e] : spritesIt->items()) {
    auto s = std::make_shared<Sprite>();
    s->name = name;
    // A plain pointer, because the atlas owns its sprites and a shared one would form a cycle that
    // never frees either.
    s->atlas = atlas.get();
    if (!e.is_object() || !ReadInt(e, "x", s->x) || !ReadInt(e, "y", s->y) || !ReadInt(e, "w", s->w) ||
        !ReadInt(e, "h", s->h)) {
      Fail(error, manifest, "sprite " + Log::Quote(name) + " needs whole numbers x, y, w, h");
      return nullptr;
    }
    // Page() indexes the rows and divides by w and h on the strength of this check.
    if (s->w <= 0 || s->h <= 0 || s->x < 0 || s->y < 0 || s->x + s->w > pw || s->y + s->h > ph) {
      Fail(error, manifest,
           "sprite " + Log::Quote(name) + " lies outside the " + std::to_string(pw) + "x" + std::to_string(ph) +
               " page");
      return nullptr;
    }
    if (auto p = e.find("pivot"); p != e.end()) {
      if (!p->is_array() || p->size() != 2 || !(*p)[0].is_number() || !(*p)[1].is_number()) {
        Fail(error, manifest, "sprite " + Log::Quote(name) + ": \"pivot\" must be [x, y]");
        return nullptr;
      }
      float px = 0, py = 0;
      if (!JsonFloat((*p)[0], px) || !JsonFloat((*p)[1], py)) {
        Fail(error, manifest, "sprite " + Log::Quote(name) + ": \"pivot\" is out of range");
        return nullptr;
      }
      s->pivot = Vec2(px, py);
    }
    if (auto p = e.find("ppu"); p != e.end()) {
      // Written as !(ppu > 0) so that NaN fails too; WorldSize divides by it.
      if (!JsonFloat(*p, s->ppu) || !(s->ppu > 0)) {
        Fail(error, manifest, "sprite " + Log::Quote(name) + ": \"ppu\" must be a positive number");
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
  // Reached when no shared_ptr owns the atlas; the sprite then does not keep it alive.
  return it->second;
}

}  // namespace bt
