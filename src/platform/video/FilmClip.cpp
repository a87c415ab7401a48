/*
 * Loads a film, a JSON manifest with a frame rate, a size and a list of PNG files, and hands out
 * its frames as sprites. Load checks the manifest and that each file exists, but decodes nothing.
 * FrameSprite decodes a frame when it is asked for, keeps the latest few and remembers those that
 * failed.
 */
#include "platform/video/FilmClip.h"

#include <fstream>
#include <nlohmann/json.hpp>

#include "platform/draw/Png.h"
#include "platform/engine/JsonFile.h"
#include "platform/engine/Log.h"
#include "platform/engine/Resources.h"

namespace bt {
namespace {

// No screen the game is made for is larger: a 4096 x 2304 frame is 38 MB decoded, on the main thread.
constexpr int kMaxSide = 4096;
// A limit of its own, since both sides can pass kMaxSide and still be too much: 4096 x 4096 is
// 16777216 pixels, against 9437184 here.
constexpr long long kMaxPixels = 4096LL * 2304;
constexpr size_t kMaxFrames = 100000;
// Two, so that going back and forth between two neighbouring frames decodes each only once.
constexpr size_t kKeptFrames = 2;

// The constructor of the static object below registers the loader during static initialisation.
struct FilmLoader {
  FilmLoader() {
    Resources::RegisterLoader<FilmClip>(
        ".json", [](const std::filesystem::path& f, std::string* e) { return FilmClip::Load(f, e); });
  }
} filmLoader;

// Returns a null that converts to the caller's pointer type, so a check can report and leave in
// one statement.
std::nullptr_t Fail(std::string* error, const std::filesystem::path& file, const std::string& reason) {
  if (error) *error = file.string() + ": " + reason;
  return nullptr;
}

// Frame names come from a data file: they must stay below the manifest's folder.
bool SafeRelative(const std::string& p) {
  // A backslash separates folders on some platforms only, so it is refused everywhere.
  if (p.empty() || p.front() == '/' || p.find('\\') != std::string::npos) return false;
  // Compares whole parts: "a..b.png" passes, while "a/../b.png" is refused even though it would
  // stay inside.
  for (auto& part : std::filesystem::path(p))
    if (part == "..") return false;
  return true;
}

bool ReadSide(const nlohmann::json& j, const char* key, int& out) {
  auto it = j.find(key);
  if (it == j.end() || !it->is_number_integer()) return false;
  // Range checked while still wide, before the cast to int could cut it. `out` is untouched on
  // failure.
  const long long v = it->get<long long>();
  if (v <= 0 || v > kMaxSide) return false;
  out = static_cast<int>(v);
  return true;
}

}  // namespace

std::shared_ptr<FilmClip> FilmClip::Load(const std::filesystem::path& manifest, std::string* error) {
  nlohmann::json j;
  if (!ReadJsonFile(manifest, j, error)) return nullptr;
  if (!j.is_object()) return Fail(error, manifest, "expected an object");

  auto clip = std::make_shared<FilmClip>();
  clip->name_ = manifest.string();
  auto fps = j.find("fps");
  if (fps == j.end() || !fps->is_number() || !(fps->get<double>() > 0) || fps->get<double>() > 1000)
    return Fail(error, manifest, "'fps' must be a number above 0 and at most 1000");
  clip->fps_ = fps->get<double>();
  if (!ReadSide(j, "width", clip->width_) || !ReadSide(j, "height", clip->height_))
    return Fail(error, manifest, "'width' and 'height' must be whole numbers from 1 to " + std::to_string(kMaxSide));
  if (static_cast<long long>(clip->width_) * clip->height_ > kMaxPixels)
    return Fail(error, manifest,
                "a frame of " + std::to_string(clip->width_) + " x " + std::to_string(clip->height_) +
                    " is larger than any screen (at most " + std::to_string(kMaxPixels) + " pixels)");
  auto frames = j.find("frames");
  if (frames == j.end() || !frames->is_array() || frames->empty() || frames->size() > kMaxFrames)
    return Fail(error, manifest, "'frames' must be a non-empty list of file names");

  const auto folder = manifest.parent_path();
  clip->frames_.reserve(frames->size());
  for (size_t i = 0; i < frames->size(); ++i) {
    const auto& f = (*frames)[i];
    const std::string label = "frame " + std::to_string(i);
    if (!f.is_string()) return Fail(error, manifest, label + ": expected a file name");
    const std::string rel = f.get<std::string>();
    if (!SafeRelative(rel)) return Fail(error, manifest, label + " " + Log::Quote(rel) + " leaves the film's folder");
    auto path = folder / rel;
    std::error_code ec;
    // With the error code, a file system error does not throw but counts as not found.
    if (!std::filesystem::is_regular_file(path, ec))
      return Fail(error, manifest, label + " " + Log::Quote(rel) + " not found");
    clip->frames_.push_back(std::move(path));
  }
  // One flag a frame; FrameSprite indexes it after checking only against frames_.
  clip->failed_.assign(clip->frames_.size(), false);
  return clip;
}

std::shared_ptr<const Sprite> FilmClip::FrameSprite(size_t i) const {
  if (i >= frames_.size()) return nullptr;
  for (auto& d : recent_)
    if (d.index == i) return d.sprite;
  // A frame that failed is not tried again for the life of the clip, so its error is logged once
  // rather than at each request.
  if (failed_[i]) return nullptr;

  std::string error;
  // No frame is larger than the film: its size is the limit, checked from the header before decoding.
  auto image = LoadPng(frames_[i], &error, PngLimits{width_, height_});
  if (!image) {
    failed_[i] = true;
    Log::Write(error);
    return nullptr;
  }
  auto sprite = std::make_shared<Sprite>();
  sprite->name = frames_[i].filename().string();
  // Taken from the picture, which may be smaller than the film, and read before the image is moved
  // away below.
  sprite->w = image->width;
  sprite->h = image->height;
  sprite->picture = std::make_shared<const Image>(std::move(*image));
  // Drops the frame decoded longest ago, even if it was just asked for again. A caller still
  // holding that sprite keeps it alive.
  if (recent_.size() >= kKeptFrames) recent_.erase(recent_.begin());
  recent_.push_back({i, sprite});
  return sprite;
}

}  // namespace bt
