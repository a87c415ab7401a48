#pragma once
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/anim/AnimationCurve.h"
#include "platform/draw/Sprite.h"
#include "platform/engine/FieldCodec.h"

namespace bt {

// How a clip's time maps onto its keys once it passes the end. Default (on a playing state) means "the clip's".
enum class WrapMode { Default = 0, Once = 1, Loop = 2, PingPong = 3, ClampForever = 4 };

// What a curve animates on its target object.
enum class ClipProperty {
  PositionX,
  PositionY,
  PositionZ,
  EulerX,
  EulerY,
  EulerZ,
  ScaleX,
  ScaleY,
  ScaleZ,
  ScaleUniform,
  ColorR,
  ColorG,
  ColorB,
  ColorA,  // of the Graphic on the target
  Sprite,  // of the Graphic on the target; a step curve
  Active,  // the target's own active flag; a step curve
};

struct SpriteKey {
  std::shared_ptr<const Sprite> sprite;
  bool apply = true;  // false when the named sprite could not be found: the key leaves the sprite alone
};

struct ClipCurve {
  std::string path;  // child path from the animated object ("head/eye_l"); empty = the object itself
  ClipProperty property = ClipProperty::PositionX;
  AnimationCurve curve;            // for sprites: the key values are indices into `sprites`
  std::vector<SpriteKey> sprites;  // sprite curves only
  // Positions and angles add to the part's rest pose, scales multiply it (transform curves only).
  bool relative = false;
};

// A keyframed animation, shared by every component that plays it (a resource loaded once per path).
// Changing `wrapMode` or `legacy` on a shared clip changes it for all of them.
class AnimationClip {
 public:
  std::string name;
  float length = 0;
  WrapMode wrapMode = WrapMode::Once;
  bool legacy = true;
  std::vector<ClipCurve> curves;

  // {"name": "idle", "length": 2, "wrap": "once|loop|pingPong|clampForever", "legacy": true,
  //  "curves": [{"path": "head", "property": "localPosition.y", "keys": [[0, 0], [1, 0.05], [2, 0]],
  //              "interp": "linear|smooth|step", "relative": false}, ...], "relative": false}
  // "relative" (on the clip, or on one curve): positions and angles are offsets from the part's rest pose and
  // scales are factors of it, so one clip serves rigs whose parts sit in different places.
  // Properties: localPosition.x/y/z, localEulerAngles.x/y/z, localScale.x/y/z, localScale (all three),
  // color.r/g/b/a, sprite (keys [time, "Atlas/Name#sprite"], or null for none), active (keys [time, true]).
  // Without "length" the clip ends at its last key. `where` names the file in messages; `fallbackName` is used
  // when the data gives no name.
  static std::shared_ptr<AnimationClip> FromJson(const Json& j, const std::string& where,
                                                 const std::string& fallbackName, std::string* error);
  // A clip file: "<resource path>.anim.json" in the store.
  static std::shared_ptr<AnimationClip> LoadFile(const std::filesystem::path& file, std::string* error);

  // Maps a playing time to the time sampled; `ended` is set when a Once clip has run out (either end).
  static float WrapTime(float time, float length, WrapMode mode, bool* ended);

  // How sprite keys find their sprites ("Atlas/Animals#bear_eye_closed"); the default is the atlas look-up of
  // sprite fields. Tests and tools may replace it.
  using SpriteResolver = std::function<std::shared_ptr<const Sprite>(std::string_view ref)>;
  static void SetSpriteResolver(SpriteResolver resolver);
  static std::shared_ptr<const Sprite> ResolveSprite(std::string_view ref, std::string* why = nullptr);
};

// A clip: a resource path ("Animal/Clips/idle") or a clip written out in place.
template <>
struct FieldCodec<std::shared_ptr<AnimationClip>> {
  static bool Read(const Json& j, std::shared_ptr<AnimationClip>& out, LoadContext& ctx, std::string& err);
};

// "once" | "loop" | "pingPong" | "clampForever" | "default".
template <>
struct FieldCodec<WrapMode> {
  static bool Read(const Json& j, WrapMode& out, LoadContext& ctx, std::string& err);
};
bool ParseWrapMode(const Json& j, WrapMode& out, std::string& err);

}  // namespace bt
