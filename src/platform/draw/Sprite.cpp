/*
 * Decides where a sprite has something to show, which image it is cut from, and which sprite a
 * data file's text reference names. FieldCodec::Read hands the text to FindSprite, which loads the
 * atlas through the engine's resources and asks it for the part after '#'. ShowsIn depends on the
 * cell masks that SpriteAtlas::Page fills in when it decodes the page.
 */
#include "platform/draw/Sprite.h"

#include <algorithm>

#include "platform/engine/Log.h"

#include "platform/draw/SpriteAtlas.h"
#include "platform/engine/Engine.h"
#include "platform/engine/LoadContext.h"
#include "platform/engine/Resources.h"

namespace bt {

bool Sprite::ShowsIn(int tx0, int ty0, int tx1, int ty1) const {
  if (!cellsKnown || w <= 0 || h <= 0) return true;
  tx0 = std::max(tx0, x), ty0 = std::max(ty0, y), tx1 = std::min(tx1, x + w - 1), ty1 = std::min(ty1, y + h - 1);
  if (tx0 > tx1 || ty0 > ty1) return false;
  // Texels become cells, rounded down: with x = 0 and w = 64, columns 10 to 20 give cells 5 to 10.
  const int c0 = (tx0 - x) * kCells / w, c1 = (tx1 - x) * kCells / w;
  const int r0 = (ty0 - y) * kCells / h, r1 = (ty1 - y) * kCells / h;
  // All 32 columns need their own case, because shifting a 32-bit value by 32 is undefined.
  const uint32_t columns = (c1 - c0 == 31 ? ~0u : ((1u << (c1 - c0 + 1)) - 1)) << c0;
  for (int r = r0; r <= r1; ++r)
    if (cells[static_cast<size_t>(r)] & columns) return true;
  return false;
}

const Image* Sprite::Picture() const {
  if (picture) return picture.get();
  return atlas ? atlas->Page() : nullptr;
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
    if (error) *error = "atlas not found: " + Log::Quote(atlasPath);
    return nullptr;
  }
  auto sprite = atlas->Find(reference.substr(hash + 1));
  if (!sprite && error)
    *error = "no sprite " + Log::Quote(std::string(reference.substr(hash + 1))) + " in atlas " + Log::Quote(atlasPath);
  return sprite;
}

bool FieldCodec<std::shared_ptr<const Sprite>, void>::Read(const Json& j, std::shared_ptr<const Sprite>& out,
                                                           LoadContext&, std::string& err) {
  if (j.is_null()) {
    out = nullptr;
    return true;
  }
  if (!j.is_string()) {
    err = "expected a sprite \"Atlas/Name#sprite\"";
    return false;
  }
  out = FindSprite(j.get<std::string>(), &err);
  // JSON null above is a valid empty field, but a reference that finds nothing is an error.
  return out != nullptr;
}

}  // namespace bt
