#pragma once
#include <cstdint>
#include <filesystem>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <unordered_map>

#include "platform/draw/Image.h"
#include "platform/engine/Math.h"

namespace bt {

class SpriteAtlas;

// A named rectangle of an atlas page.
struct Sprite {
  std::string name;
  const SpriteAtlas* atlas = nullptr;  // the atlas keeps its sprites alive
  int x = 0, y = 0, w = 0, h = 0;      // page pixels, from the top left
  Vec2 pivot{0.5f, 0.5f};              // normalised, (0,0) = bottom left
  float ppu = 100;                     // pixels per world unit
  std::shared_ptr<const Image> picture;  // a picture of its own (film frames), drawn instead of an atlas page
  // The picture the rectangle is cut from: its own picture, else the atlas page; null without either.
  const Image* Picture() const;
  Vec2 WorldSize() const { return {w / ppu, h / ppu}; }
};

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
  // Frees the decoded pixels (a renderer that keeps its own copy on the GPU); Page() decodes them again.
  void ReleasePage() const;
  const std::unordered_map<std::string, std::shared_ptr<Sprite>>& Sprites() const { return sprites_; }
  // Unique for the life of the process; renderers key their textures by it.
  uint64_t Id() const { return id_; }

 private:
  std::string path_;
  std::string pageFile_;
  int pageW_ = 0, pageH_ = 0;
  mutable std::unique_ptr<Image> page_;
  mutable bool pageFailed_ = false;
  std::unordered_map<std::string, std::shared_ptr<Sprite>> sprites_;
  uint64_t id_ = 0;
};

// Sprite fields in data files: "Atlas/BG#bg_paper_02" (atlas resource path, '#', sprite name) or null.
template <class T, class Enable>
struct FieldCodec;
class LoadContext;
template <>
struct FieldCodec<std::shared_ptr<const Sprite>, void> {
  static bool Read(const nlohmann::json& j, std::shared_ptr<const Sprite>& out, LoadContext& ctx, std::string& err);
};

// Looks a sprite up by "Atlas/path#name" through the engine's resources; null (and why) when it is not there.
std::shared_ptr<const Sprite> FindSprite(std::string_view reference, std::string* error = nullptr);

}  // namespace bt
