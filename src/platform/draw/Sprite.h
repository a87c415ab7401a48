#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <string>

#include "platform/draw/Image.h"
#include "platform/engine/Math.h"

namespace bt {

class SpriteAtlas;

// A named rectangle of an atlas page.
struct Sprite {
  std::string name;
  const SpriteAtlas* atlas = nullptr;    // the atlas keeps its sprites alive
  int x = 0, y = 0, w = 0, h = 0;        // page pixels, from the top left
  Vec2 pivot{0.5f, 0.5f};                // normalised, (0,0) = bottom left
  float ppu = 100;                       // pixels per world unit
  std::shared_ptr<const Image> picture;  // a picture of its own (film frames), drawn instead of an atlas page
  // Set when the atlas page is decoded: every texel of the rectangle is the same opaque value (a cover of
  // one colour), so that nothing under it shows.
  bool opaqueFill = false;
  // Set then too: which of kCells x kCells cells over the rectangle hold a texel that is not clear (bit
  // `column` of cells[row], rows from the top), so that drawing in places skips a sprite where it draws nothing
  // (the empty middle of a scenery layer). Until then it is taken to draw everywhere.
  static constexpr int kCells = 32;
  std::array<uint32_t, kCells> cells{};
  bool cellsKnown = false;
  // Whether any texel of columns [tx0, tx1] and rows [ty0, ty1] of the page (within the rectangle) may show.
  bool ShowsIn(int tx0, int ty0, int tx1, int ty1) const;
  // The picture the rectangle is cut from: its own picture, else the atlas page; null without either.
  const Image* Picture() const;
  Vec2 WorldSize() const { return {w / ppu, h / ppu}; }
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
