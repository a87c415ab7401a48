/*
 * Turns JSON clip data into AnimationClip objects and maps playing time to the time sampled.
 * FromJson walks the clip's fields and hands each curve to ReadCurve, which looks up the property
 * and builds either a step curve (sprite, active) or a numeric one through AnimationCurve. Sprite
 * keys go through ResolveSprite, which asks the one resolver shared by the whole process, or the
 * atlas look-up when none is set. LoadFile and the field codec both end in FromJson, so files and
 * clips written in place obey the same rules. A parse error yields a null clip and a message.
 */
#include "platform/anim/AnimationClip.h"

#include <cmath>

#include "platform/engine/Engine.h"
#include "platform/engine/JsonFile.h"
#include "platform/engine/Log.h"

namespace bt {
namespace {

// The constructor of this namespace-scope object runs during static initialization, so the loader
// for ".anim.json" is registered without an explicit call.
struct Registration {
  Registration() {
    Resources::RegisterLoader<AnimationClip>(
        ".anim.json", [](const std::filesystem::path& f, std::string* e) { return AnimationClip::LoadFile(f, e); });
  }
} registration;

// A function-local static is built on first use, so other static initializers can reach it
// whatever their order. It starts as an empty std::function, which tests false; ResolveSprite
// relies on that to choose its default.
AnimationClip::SpriteResolver& Resolver() {
  static AnimationClip::SpriteResolver resolver;
  return resolver;
}

struct PropertyName {
  const char* name;
  ClipProperty property;
};
// Names are compared whole, so "localScale" (all axes) and "localScale.x" stay distinct entries.
constexpr PropertyName kProperties[] = {
    {"localPosition.x", ClipProperty::PositionX},
    {"localPosition.y", ClipProperty::PositionY},
    {"localPosition.z", ClipProperty::PositionZ},
    {"localEulerAngles.x", ClipProperty::EulerX},
    {"localEulerAngles.y", ClipProperty::EulerY},
    {"localEulerAngles.z", ClipProperty::EulerZ},
    {"localScale.x", ClipProperty::ScaleX},
    {"localScale.y", ClipProperty::ScaleY},
    {"localScale.z", ClipProperty::ScaleZ},
    {"localScale", ClipProperty::ScaleUniform},
    {"color.r", ClipProperty::ColorR},
    {"color.g", ClipProperty::ColorG},
    {"color.b", ClipProperty::ColorB},
    {"color.a", ClipProperty::ColorA},
    {"sprite", ClipProperty::Sprite},
    {"active", ClipProperty::Active},
};

// Fills `out` as it goes, so after a false return it may be half written; FromJson then drops the
// whole clip. The property is settled first because the rules for "relative" and for the keys both
// depend on it.
bool ReadCurve(const Json& j, ClipCurve& out, const std::string& where, bool clipRelative, std::string& err) {
  if (!j.is_object()) {
    err = "expected {\"path\", \"property\", \"keys\"}";
    return false;
  }
  // A misspelt key fails the curve here instead of being ignored.
  for (auto it = j.begin(); it != j.end(); ++it)
    if (it.key() != "path" && it.key() != "property" && it.key() != "keys" && it.key() != "interp" &&
        it.key() != "relative") {
      err = "unknown key " + Log::Quote(it.key());
      return false;
    }
  if (auto p = j.find("path"); p != j.end()) {
    if (!p->is_string()) {
      err = "path must be a string";
      return false;
    }
    out.path = p->get<std::string>();
  }
  auto prop = j.find("property");
  if (prop == j.end() || !prop->is_string()) {
    err = "a curve needs a property";
    return false;
  }
  bool known = false;
  for (auto& p : kProperties)
    if (prop->get<std::string>() == p.name) {
      out.property = p.property;
      known = true;
    }
  if (!known) {
    err = "unknown property " + Log::Quote(prop->get<std::string>());
    return false;
  }
  auto keys = j.find("keys");
  if (keys == j.end() || !keys->is_array() || keys->empty()) {
    err = "a curve needs a non-empty list of keys";
    return false;
  }
  // Depends on the order of ClipProperty: the transform properties come first and end at
  // ScaleUniform. A clip-wide "relative" is quietly dropped for the rest, so color.a in a relative
  // clip stays absolute. A new transform property must be placed before ScaleUniform.
  out.relative = clipRelative && out.property <= ClipProperty::ScaleUniform;
  if (auto r = j.find("relative"); r != j.end()) {
    if (!r->is_boolean()) {
      err = "relative must be true or false";
      return false;
    }
    // Unlike the clip-wide flag, asking for it on the curve itself is an error when the property
    // is not a transform.
    if (r->get<bool>() && out.property > ClipProperty::ScaleUniform) {
      err = "only transform curves can be relative";
      return false;
    }
    // The curve's own value wins over the clip's, so false here opts one curve out of a relative
    // clip.
    out.relative = r->get<bool>();
  }

  const bool discrete = out.property == ClipProperty::Sprite || out.property == ClipProperty::Active;
  if (discrete) {
    // Steps: each key holds until the next one.
    std::vector<AnimationCurve::Key> k;
    for (size_t i = 0; i < keys->size(); ++i) {
      const Json& key = (*keys)[i];
      const std::string at = "key " + std::to_string(i) + ": ";
      if (!key.is_array() || key.size() != 2 || !key[0].is_number()) {
        err = at + "expected [time, value]";
        return false;
      }
      float t = 0;
      // Equal times pass. JsonFloat must run first, since it sets the `t` that the comparison
      // reads.
      if (!JsonFloat(key[0], t) || (!k.empty() && t < k.back().time)) {
        err = at + "times must be finite and not decrease";
        return false;
      }
      float value = 0;
      // Numbers are reduced to a flag: 0.7 becomes 1, while 0.5 and below become 0.
      if (out.property == ClipProperty::Active) {
        if (key[1].is_boolean()) value = key[1].get<bool>() ? 1.0f : 0.0f;
        else if (key[1].is_number()) value = key[1].get<double>() > 0.5 ? 1.0f : 0.0f;
        else {
          err = at + "expected true or false";
          return false;
        }
      } else {
        // Null or an empty string keeps the defaults, a null sprite with apply true, meaning "show
        // none". A name that can't be resolved also has a null sprite but sets apply to false, so
        // the two cases stay distinguishable.
        SpriteKey sk;
        if (key[1].is_string() && !key[1].get<std::string>().empty()) {
          std::string why;
          sk.sprite = AnimationClip::ResolveSprite(key[1].get<std::string>(), &why);
          if (!sk.sprite) {
            sk.apply = false;
            Log::Write(where + ": sprite " + Log::Quote(key[1].get<std::string>()) + ": " + why +
                       "; that key leaves the sprite as it is");
          }
        } else if (!key[1].is_null() && !(key[1].is_string())) {
          err = at + "expected a sprite \"Atlas/Name#sprite\" or null";
          return false;
        }
        // The key's value is the index its sprite is about to get, so it is taken before the push:
        // the first key stores 0, the third 2. Unresolved sprites are pushed too, which keeps keys
        // and sprites in step.
        value = static_cast<float>(out.sprites.size());
        out.sprites.push_back(std::move(sk));
      }
      k.push_back({t, value});
    }
    out.curve = AnimationCurve(std::move(k), AnimationCurve::Mode::Step);
    // Any "interp" is refused, even "step", because these values are indices or flags and can't be
    // blended.
    if (j.contains("interp")) {
      err = "sprite and active curves are always steps";
      return false;
    }
    return true;
  }

  std::vector<AnimationCurve::Key> k;
  bool tangents = false;
  if (!AnimationCurve::ReadKeys(*keys, k, tangents, err)) return false;
  // Keys with tangents default to smooth and plain pairs to linear; an explicit "interp" then
  // overrides either. This is why the keys are read before the mode.
  AnimationCurve::Mode mode = tangents ? AnimationCurve::Mode::Smooth : AnimationCurve::Mode::Linear;
  if (auto m = j.find("interp"); m != j.end() && !AnimationCurve::ReadMode(*m, mode, err)) return false;
  out.curve = AnimationCurve(std::move(k), mode, tangents);
  return true;
}

}  // namespace

// Takes a name or the enum's number, so "pingPong" and 3 mean the same. `out` is left alone on
// failure.
bool ParseWrapMode(const Json& j, WrapMode& out, std::string& err) {
  if (j.is_string()) {
    const std::string s = j.get<std::string>();
    if (s == "once") {
      out = WrapMode::Once;
      return true;
    }
    if (s == "loop") {
      out = WrapMode::Loop;
      return true;
    }
    if (s == "pingPong") {
      out = WrapMode::PingPong;
      return true;
    }
    if (s == "clampForever") {
      out = WrapMode::ClampForever;
      return true;
    }
    if (s == "default") {
      out = WrapMode::Default;
      return true;
    }
  } else if (j.is_number_integer()) {
    const int v = j.get<int>();
    if (v >= 0 && v <= 4) {
      out = static_cast<WrapMode>(v);
      return true;
    }
  }
  err = "wrap mode must be \"once\", \"loop\", \"pingPong\" or \"clampForever\"";
  return false;
}

bool FieldCodec<WrapMode>::Read(const Json& j, WrapMode& out, LoadContext&, std::string& err) {
  return ParseWrapMode(j, out, err);
}

std::shared_ptr<AnimationClip> AnimationClip::FromJson(const Json& j, const std::string& where,
                                                       const std::string& fallbackName, std::string* error) {
  auto fail = [&](const std::string& why) -> std::shared_ptr<AnimationClip> {
    if (error) *error = why;
    return nullptr;
  };
  if (!j.is_object()) return fail("a clip must be a JSON object");
  auto clip = std::make_shared<AnimationClip>();
  clip->name = fallbackName;
  // Tells an explicit length of 0 from a missing one, which is worked out from the curves.
  bool lengthGiven = false;
  bool relative = false;
  // Read ahead of the loop because ReadCurve needs it and the loop may reach "curves" first.
  if (auto r = j.find("relative"); r != j.end()) {
    if (!r->is_boolean()) return fail("relative must be true or false");
    relative = r->get<bool>();
  }
  for (auto it = j.begin(); it != j.end(); ++it) {
    const std::string& key = it.key();
    std::string err;
    if (key == "name") {
      if (!it->is_string() || it->get<std::string>().empty()) return fail("clip name must be a non-empty string");
      clip->name = it->get<std::string>();
    } else if (key == "length") {
      // Checked as the float it becomes: a length past float range would play as infinity.
      if (!JsonFloat(*it, clip->length) || clip->length < 0) return fail("clip length must be a number from 0 to 1e9");
      lengthGiven = true;
    } else if (key == "wrap") {
      if (!ParseWrapMode(*it, clip->wrapMode, err)) return fail(err);
    } else if (key == "legacy") {
      if (!it->is_boolean()) return fail("legacy must be true or false");
      clip->legacy = it->get<bool>();
    } else if (key == "relative") {
      continue;
    } else if (key == "curves") {
      if (!it->is_array()) return fail("curves must be a list");
      clip->curves.resize(it->size());
      for (size_t i = 0; i < it->size(); ++i)
        if (!ReadCurve((*it)[i], clip->curves[i], where, relative, err))
          return fail("curve " + std::to_string(i) + ": " + err);
    } else {
      return fail("unknown clip field " + Log::Quote(key));
    }
  }
  // The fallback may itself be empty: the field codec passes "", so a clip written in place must
  // carry its own name.
  if (clip->name.empty()) return fail("a clip needs a name");
  // The longest curve decides: curves ending at 1.5 and 2 give 2. With no curves the length stays
  // 0.
  if (!lengthGiven)
    for (auto& c : clip->curves) clip->length = std::max(clip->length, c.curve.Duration());
  return clip;
}

std::shared_ptr<AnimationClip> AnimationClip::LoadFile(const std::filesystem::path& file, std::string* error) {
  Json j;
  if (!ReadJsonFile(file, j, error)) return nullptr;
  std::string stem = file.filename().string();
  // Cuts at the first dot, so "idle.anim.json" gives "idle"; path::stem() would leave "idle.anim".
  if (auto dot = stem.find('.'); dot != std::string::npos) stem.resize(dot);
  std::string err;
  auto clip = FromJson(j, file.string(), stem, &err);
  if (!clip && error) *error = file.string() + ": " + err;
  return clip;
}

float AnimationClip::WrapTime(float time, float length, WrapMode mode, bool* ended) {
  if (ended) *ended = false;
  // Must come before the switch, as fmod with a zero divisor gives NaN.
  if (length <= 0) {
    if (ended && (mode == WrapMode::Once || mode == WrapMode::Default)) *ended = true;
    return 0;
  }
  switch (mode) {
    case WrapMode::Loop: {
      // fmod keeps the sign of the time: with length 2, -0.5 stays -0.5 and is moved to 1.5.
      float t = std::fmod(time, length);
      return t < 0 ? t + length : t;
    }
    case WrapMode::PingPong: {
      // One period is there and back. With length 2, time 3 is past the turn and gives 4 - 3 = 1;
      // time -1 first becomes 3 and also gives 1.
      float t = std::fmod(time, 2 * length);
      if (t < 0) t += 2 * length;
      return t > length ? 2 * length - t : t;
    }
    case WrapMode::ClampForever: return std::clamp(time, 0.0f, length);
    case WrapMode::Once:
    case WrapMode::Default: break;
  }
  // Reaching the length exactly counts as ended. A negative time, as when playing backwards, ends
  // at 0.
  if (time >= length || time < 0) {
    if (ended) *ended = true;
    return time < 0 ? 0 : length;
  }
  return time;
}

void AnimationClip::SetSpriteResolver(SpriteResolver resolver) { Resolver() = std::move(resolver); }

// A custom resolver has the last word: its null is reported as "not found" and the atlas look-up
// is not tried. Setting an empty resolver brings the default back.
std::shared_ptr<const Sprite> AnimationClip::ResolveSprite(std::string_view ref, std::string* why) {
  if (Resolver()) {
    auto s = Resolver()(ref);
    if (!s && why) *why = "not found";
    return s;
  }
  if (!Engine::Current()) {
    if (why) *why = "no engine to load atlases";
    return nullptr;
  }
  return FindSprite(ref, why);
}

bool FieldCodec<std::shared_ptr<AnimationClip>>::Read(const Json& j, std::shared_ptr<AnimationClip>& out,
                                                      LoadContext& ctx, std::string& err) {
  if (j.is_null()) {
    out = nullptr;
    return true;
  }
  if (j.is_string()) {
    Engine* e = Engine::Current();
    out = e ? e->GetResources().Load<AnimationClip>(j.get<std::string>()) : nullptr;
    if (!out) {
      err = "clip not found: " + Log::Quote(j.get<std::string>());
      return false;
    }
    return true;
  }
  if (!j.is_object()) {
    err = "expected a clip resource path or a clip";
    return false;
  }
  std::string why;
  out = AnimationClip::FromJson(j, ctx.file, "", &why);
  if (!out) {
    // The name is taken from the JSON because `out` is null by now.
    err =
        "clip" +
        (j.contains("name") && j["name"].is_string() ? " " + Log::Quote(j["name"].get<std::string>()) : std::string()) +
        ": " + why;
    return false;
  }
  return true;
}

}  // namespace bt
