/*
 * Draws folders of SVG files onto one PNG page and writes a JSON manifest that says where each
 * sprite lies. Build gathers settings and sources from all folders, checks them against each
 * other, rasters each sprite, packs the sizes and copies the images to their places. Sources,
 * images, rectangles and raster scales are parallel lists: index i means the same sprite in each,
 * so none may be reordered alone. Both results are written to temporary files first and renamed at
 * the end.
 */
#include "AtlasBuilder.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <system_error>

#include "ToolError.h"
#include "AtlasPacker.h"
#include "SvgRaster.h"

namespace bt {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

[[noreturn]] void Fail(const fs::path& file, const std::string& reason) { throw ToolError(file.string(), reason); }

double PositiveNumber(const fs::path& file, const json& v, const std::string& what) {
  // Written as a negated comparison so that a NaN would be refused along with zero and negative
  // numbers.
  if (!v.is_number() || !(v.get<double>() > 0)) Fail(file, what + " must be a number above 0");
  return v.get<double>();
}

struct Source {
  std::string name;
  fs::path file;
};

// Writes beside the target and renames, so a failed build never leaves half a file behind.
void ReplaceFile(const fs::path& tmp, const fs::path& target) {
  std::error_code ec;
  fs::rename(tmp, target, ec);
  if (ec) {
    fs::remove(tmp, ec);
    Fail(target, "cannot write: " + ec.message());
  }
}

}  // namespace

// Adds to the settings instead of replacing them. Build calls it once per folder that has an
// atlas.json, so a later folder overrides the ppu, the scale and the entries of the same sprite,
// and leaves the rest as it was.
void AtlasBuilder::ReadSettings(const fs::path& file, AtlasSettings& settings) {
  std::ifstream in(file);
  if (!in) Fail(file, "cannot read");
  json cfg = json::parse(in, nullptr, false);
  if (cfg.is_discarded()) Fail(file, "not valid JSON");
  if (!cfg.is_object()) Fail(file, "must hold a JSON object");
  for (auto& [key, value] : cfg.items()) {
    if (key == "ppu") {
      settings.ppu = PositiveNumber(file, value, "\"ppu\"");
    } else if (key == "scale") {
      settings.scale = PositiveNumber(file, value, "\"scale\"");
    } else if (key == "pivots") {
      if (!value.is_object()) Fail(file, "\"pivots\" must map sprite names to [x, y]");
      for (auto& [name, p] : value.items()) {
        if (!p.is_array() || p.size() != 2 || !p[0].is_number() || !p[1].is_number())
          Fail(file, "pivot of \"" + name + "\" must be [x, y]");
        settings.pivots[name] = {p[0].get<double>(), p[1].get<double>()};
        // Remembers which file named the sprite, so that Build can blame the right one if no such
        // SVG turns up.
        settings.origin[name] = file;
      }
    } else if (key == "scales") {
      if (!value.is_object()) Fail(file, "\"scales\" must map sprite names to numbers");
      for (auto& [name, s] : value.items()) {
        settings.scales[name] = PositiveNumber(file, s, "scale of \"" + name + "\"");
        settings.origin[name] = file;
      }
    } else {
      Fail(file, "unknown key \"" + key + "\" (known: ppu, scale, pivots, scales)");
    }
  }
}

json AtlasBuilder::Build(const AtlasOptions& options) {
  AtlasSettings settings;
  std::vector<Source> sources;
  std::map<std::string, fs::path> seen;
  for (const fs::path& folder : options.folders) {
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) Fail(folder, "not a folder");
    const fs::path cfg = folder / "atlas.json";
    if (fs::exists(cfg, ec)) ReadSettings(cfg, settings);
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
      if (entry.is_regular_file() && entry.path().extension() == ".svg") files.push_back(entry.path());
    }
    if (ec) Fail(folder, "cannot list: " + ec.message());
    // A directory is listed in no fixed order; sorting keeps the order of the sprites, and with it
    // the input to the packer, the same on each run.
    std::sort(files.begin(), files.end());
    for (const fs::path& f : files) {
      const std::string name = f.stem().string();
      // The file name without its extension is the sprite's key in the manifest, so it must be
      // unique across all folders, not just within one.
      if (auto it = seen.find(name); it != seen.end())
        Fail(f, "sprite \"" + name + "\" is already drawn by " + it->second.string());
      seen[name] = f;
      sources.push_back({name, f});
    }
  }
  if (sources.empty()) Fail(options.folders.empty() ? fs::path(".") : options.folders.front(), "no SVG files");
  // Has to wait until all folders are read, because the settings of one folder may name a sprite
  // drawn in another.
  for (const auto& [name, file] : settings.origin) {
    if (!seen.count(name)) Fail(file, "names sprite \"" + name + "\", but no " + name + ".svg exists");
  }
  // A scale given in the options replaces the one from the settings files, but the scales of
  // single sprites still multiply it: base 2 and a sprite scale of 0.5 raster that sprite at 1.
  const double baseScale = options.scale.value_or(settings.scale);

  std::vector<SurfacePtr> images;
  std::vector<PackRect> rects;
  std::vector<double> rasterScale;
  for (const Source& s : sources) {
    auto it = settings.scales.find(s.name);
    const double scale = baseScale * (it == settings.scales.end() ? 1.0 : it->second);
    images.push_back(SvgRaster::Render(s.file, scale, options.maxSide));
    // Position 0, 0 is only a start value; the drawing and the manifest below use x and y as they
    // stand after packing.
    rects.push_back({cairo_image_surface_get_width(images.back().get()),
                     cairo_image_surface_get_height(images.back().get()), 0, 0});
    rasterScale.push_back(scale);
  }

  const PackResult page = AtlasPacker::Pack(rects, options.padding, options.maxSide);
  if (!page.fits) {
    std::ostringstream msg;
    msg << "the " << sources.size() << " sprites do not fit one page of " << options.maxSide << "x" << options.maxSide
        << "; lower the scale";
    Fail(options.manifest, msg.str());
  }

  SurfacePtr pageSurface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, page.pageW, page.pageH));
  cairo_t* cr = cairo_create(pageSurface.get());
  // SOURCE replaces pixels, alpha included, instead of blending them, so the page starts fully
  // transparent and half-transparent edges arrive unchanged.
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_rgba(cr, 0, 0, 0, 0);
  cairo_paint(cr);
  for (size_t i = 0; i < images.size(); ++i) {
    cairo_set_source_surface(cr, images[i].get(), rects[i].x, rects[i].y);
    // Limits the copy to the sprite's own area. With SOURCE, a fill beyond the image would write
    // transparent pixels over its neighbours.
    cairo_rectangle(cr, rects[i].x, rects[i].y, rects[i].w, rects[i].h);
    cairo_fill(cr);
  }
  cairo_destroy(cr);

  const fs::path dir = options.manifest.parent_path();
  const std::string pageName = options.manifest.stem().string() + ".png";
  std::error_code ec;
  // A manifest path without a folder has an empty parent and needs no directory.
  if (!dir.empty()) fs::create_directories(dir, ec);
  if (ec) Fail(dir, "cannot create: " + ec.message());

  json manifest;
  manifest["page"] = pageName;
  manifest["width"] = page.pageW;
  manifest["height"] = page.pageH;
  json sprites = json::object();
  for (size_t i = 0; i < sources.size(); ++i) {
    auto pv = settings.pivots.find(sources[i].name);
    // A sprite without a pivot entry gets its centre.
    const auto pivot = pv == settings.pivots.end() ? std::pair{0.5, 0.5} : pv->second;
    // ppu follows the raster scale, so a sprite keeps its world size whatever resolution it is drawn at.
    const double ppu = std::round(settings.ppu * rasterScale[i] * 1000.0) / 1000.0;
    sprites[sources[i].name] = {{"x", rects[i].x},
                                {"y", rects[i].y},
                                {"w", rects[i].w},
                                {"h", rects[i].h},
                                {"pivot", {pivot.first, pivot.second}},
                                {"ppu", ppu}};
  }
  manifest["sprites"] = std::move(sprites);

  // Both temporary files are complete before either target is touched, so a failed write leaves
  // the previous page and manifest in place. They lie in the target folder, which lets the rename
  // stay within one file system.
  const fs::path pagePath = dir / pageName;
  const fs::path pageTmp = dir / (pageName + ".tmp");
  if (cairo_surface_write_to_png(pageSurface.get(), pageTmp.c_str()) != CAIRO_STATUS_SUCCESS) {
    fs::remove(pageTmp, ec);
    Fail(pagePath, "cannot write");
  }
  const fs::path manifestTmp = options.manifest.string() + ".tmp";
  {
    std::ofstream out(manifestTmp);
    out << manifest.dump(1) << "\n";
    // Closing flushes the buffer, so a write that fails only then, as on a full disk, still shows
    // in the stream's state below.
    out.close();
    if (!out) {
      fs::remove(manifestTmp, ec);
      fs::remove(pageTmp, ec);
      Fail(options.manifest, "cannot write");
    }
  }
  // The page goes first, so the new manifest does not appear before the page it describes.
  ReplaceFile(pageTmp, pagePath);
  ReplaceFile(manifestTmp, options.manifest);
  return manifest;
}

}  // namespace bt
