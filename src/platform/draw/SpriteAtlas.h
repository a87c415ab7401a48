#pragma once
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/draw/Image.h"
#include "platform/draw/Sprite.h"

namespace bt {

// An atlas: one PNG page and its named sprites ("Atlas/numbers" and the like).
// Manifest: {"page": "x.png", "width": W, "height": H, "sprites": {"name": {"x","y","w","h","pivot","ppu"}}}.
class SpriteAtlas : public std::enable_shared_from_this<SpriteAtlas> {
 public:
  SpriteAtlas();
  ~SpriteAtlas();
  SpriteAtlas(const SpriteAtlas&) = delete;
  SpriteAtlas& operator=(const SpriteAtlas&) = delete;
  // Errors read "<manifest file>: <reason>".
  static std::shared_ptr<SpriteAtlas> Load(const std::filesystem::path& manifest, std::string* error);
  // The sprite keeps its atlas (and the page) alive.
  std::shared_ptr<const Sprite> Find(std::string_view name) const;
  const std::string& Path() const { return path_; }
  // The page, decoded on first use (a run that never draws never holds the pixels); null, and
  // logged once, when the picture cannot be decoded.
  const Image* Page() const;
  int PageWidth() const { return pageW_; }
  int PageHeight() const { return pageH_; }
  bool PageDecoded() const { return page_ != nullptr; }
  // Frees the decoded pixels; Page() decodes them again.
  void ReleasePage() const;

  // A renderer that keeps pages as textures on the GPU. The budget counts them as it counts decoded pages,
  // and asks the holder to give one up (DropTexture) when it makes way for another, or when the atlas goes.
  class TextureHolder {
   public:
    virtual void DropTexture(const SpriteAtlas& atlas) = 0;

   protected:
    ~TextureHolder() = default;
  };
  // The holder made a texture of the page (decoded by Page()): the decoded pixels are freed and the bytes
  // count as the holder's from now on.
  void HeldAsTexture(TextureHolder* holder) const;
  // The page was drawn from the holder's texture in this frame (it makes way last).
  void DrawnFromTexture() const;
  // The holder freed its texture itself (it is going away); DropTexture is not called.
  void TextureFreed(TextureHolder* holder) const;

  // Decoded pages and the GPU's textures of them, of all atlases together, stay within a budget: decoding one
  // drops the least recently drawn pages (and textures) first, never one drawn in the current frame. A page that still
  // does not fit is not drawn this frame (one line in the log), and one larger than the whole budget never is.
  static constexpr size_t kDefaultPageBudget = size_t{256} << 20;
  static void SetPageBudget(size_t bytes);
  static size_t PageBudget();
  static size_t DecodedPageBytes();
  static size_t TexturePageBytes();
  const std::unordered_map<std::string, std::shared_ptr<Sprite>>& Sprites() const { return sprites_; }
  // Unique for the life of the process; renderers key their textures by it.
  uint64_t Id() const { return id_; }

 private:
  void DropPageLocked() const;      // with the budget's lock held
  void DropTexturesLocked() const;  // the same, for the holders' textures

  std::string path_;
  std::string pageFile_;
  int pageW_ = 0, pageH_ = 0;
  mutable std::unique_ptr<Image> page_;
  mutable bool pageFailed_ = false;
  mutable bool overBudgetLogged_ = false;
  mutable uint64_t lastUse_ = 0;           // order of the budget's last use, across atlases
  mutable uint64_t lastUseFrame_ = ~0ull;  // the engine frame of the last use
  mutable std::vector<TextureHolder*> holders_;
  std::unordered_map<std::string, std::shared_ptr<Sprite>> sprites_;
  uint64_t id_ = 0;
};

}  // namespace bt
