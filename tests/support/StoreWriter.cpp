/*
 * Turns short descriptions into the files of a resource store under root_. Manifests go through
 * Text, which makes the folders, and pictures through WritePng. The one-colour Atlas draws its
 * page and hands it to the other Atlas, while Film writes its frames before the manifest that
 * lists them.
 */
#include "support/StoreWriter.h"

#include <fstream>
#include <nlohmann/json.hpp>

#include "platform/audio/WavWriter.h"
#include "platform/draw/Png.h"

namespace bt::test {

namespace fs = std::filesystem;

bool WriteSolidPng(const fs::path& file, int w, int h, uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
  std::error_code ec;
  // A folder that cannot be made raises nothing here; it shows as a failed write below.
  fs::create_directories(file.parent_path(), ec);
  Image im = Image::Make(w, h);
  im.Fill(0, 0, w, h, Image::Premultiplied(r, g, b, a));
  return WritePng(im, file, nullptr);
}

void StoreWriter::Text(const std::string& path, const std::string& text) const {
  const fs::path file = root_ / path;
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << text;
}

bool StoreWriter::Atlas(const std::string& name, const Image& page, const std::vector<SpriteRect>& sprites) const {
  fs::create_directories(root_ / "Atlas");
  // The page goes first, so a failed page leaves no new manifest pointing at it.
  if (!WritePng(page, root_ / "Atlas" / (name + ".png"), nullptr)) return false;
  nlohmann::json manifest = {
      {"page", name + ".png"}, {"width", page.width}, {"height", page.height}, {"sprites", nlohmann::json::object()}};
  for (const SpriteRect& s : sprites) {
    nlohmann::json& j = manifest["sprites"][s.name];
    j = {{"x", s.x}, {"y", s.y}, {"w", s.w}, {"h", s.h}};
    // Left out when 0, so that the loader falls back to its default.
    if (s.ppu > 0) j["ppu"] = s.ppu;
  }
  Text("Atlas/" + name + ".json", manifest.dump());
  return true;
}

bool StoreWriter::Atlas(const std::string& name, int pageW, int pageH, uint32_t rgba,
                        const std::vector<SpriteRect>& sprites) const {
  Image page = Image::Make(pageW, pageH);
  // The colour is packed as 0xRRGGBBAA: 0xff000080 is red 255 with alpha 128.
  page.Fill(0, 0, pageW, pageH, Image::Premultiplied(rgba >> 24, (rgba >> 16) & 255, (rgba >> 8) & 255, rgba & 255));
  return Atlas(name, page, sprites);
}

void StoreWriter::Clip(const std::string& path, float seconds) const {
  const fs::path file = root_ / (path + ".wav");
  fs::create_directories(file.parent_path());
  const int rate = 8000;
  // 0.5 seconds gives 4000 samples, all at the same level; a fraction of a sample is cut off.
  std::vector<float> samples(static_cast<size_t>(seconds * rate), 0.05f);
  WavWriter w;
  w.Open(file, rate, 1);
  w.Write(samples.data(), static_cast<int>(samples.size()));
  w.Close();
}

void StoreWriter::Film(const std::string& path, int frames, double fps, int w, int h) const {
  // Frame names are relative to the manifest's folder: "Film/Intro" lists "Intro/0.png", which
  // lies at "Film/Intro/0.png".
  const std::string folder = fs::path(path).filename().string();
  nlohmann::json list = nlohmann::json::array();
  for (int i = 0; i < frames; ++i) {
    const std::string frame = folder + "/" + std::to_string(i) + ".png";
    // The red wraps at 256: frame 7 gets 280 - 256 = 24.
    WriteSolidPng(root_ / fs::path(path).parent_path() / frame, w, h, static_cast<uint32_t>(i * 40 % 256), 0, 0);
    list.push_back(frame);
  }
  Text(path + ".json", nlohmann::json({{"fps", fps}, {"width", w}, {"height", h}, {"frames", list}}).dump());
}

}  // namespace bt::test
