// bt_film: draws the intro film, evening falling over the animals' home, as PNG frames.
//
//   bt_film [--fps N] [--seconds S] <out-manifest.json>
//
// Writes the frames to <manifest folder>/<manifest name>/000.png ... and then the manifest
// {"fps", "width", "height", "frames": ["<name>/000.png", ...]}.
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <regex>
#include <string>

#include <nlohmann/json.hpp>

namespace fs = std::filesystem;

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 360;

struct Rgb {
  double r, g, b;
};

// Splits 0xRRGGBB into channels from 0 to 1: 0xff9250 gives 1.0, 146/255 and 80/255.
Rgb Hex(uint32_t v) { return {((v >> 16) & 255) / 255.0, ((v >> 8) & 255) / 255.0, (v & 255) / 255.0}; }

Rgb Mix(Rgb a, Rgb b, double t) { return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t}; }

// Smoothstep: 0 up to e0, 1 from e1 on, with a flat start and end, so that motions and fades begin
// and stop without a jerk. It needs e0 and e1 to differ. Smooth(0.42, 0.62, 0.47) is a quarter of
// the way along and gives about 0.16.
double Smooth(double e0, double e1, double x) {
  const double t = std::clamp((x - e0) / (e1 - e0), 0.0, 1.0);
  return t * t * (3 - 2 * t);
}

// Day, dusk and night, the film passes through them in order.
Rgb Phase(double t, uint32_t day, uint32_t dusk, uint32_t night) {
  // Both branches give pure dusk at t = 0.45, so the colour doesn't jump there. At 0.65 it is
  // halfway from dusk to night, and from 0.85 on it stays at night.
  if (t < 0.45) return Mix(Hex(day), Hex(dusk), Smooth(0.0, 0.45, t));
  return Mix(Hex(dusk), Hex(night), Smooth(0.45, 0.85, t));
}

void Source(cairo_t* cr, Rgb c, double a = 1.0) { cairo_set_source_rgba(cr, c.r, c.g, c.b, a); }

// A disc whose opacity falls from `a` at the centre to 0 at radius r. Both stops share one colour,
// so only the opacity changes. The gradient stays behind as the context's source, so callers set
// their own colour before drawing on.
void Glow(cairo_t* cr, double x, double y, double r, Rgb c, double a) {
  cairo_pattern_t* p = cairo_pattern_create_radial(x, y, 0, x, y, r);
  cairo_pattern_add_color_stop_rgba(p, 0, c.r, c.g, c.b, a);
  cairo_pattern_add_color_stop_rgba(p, 1, c.r, c.g, c.b, 0);
  cairo_set_source(cr, p);
  cairo_arc(cr, x, y, r, 0, 2 * M_PI);
  cairo_fill(cr);
  cairo_pattern_destroy(p);
}

// Fills everything from a wavy line down to the bottom edge. The two sines have unrelated
// wavelengths, which hides the repetition; together they move the line by at most 1.5 * amp. The
// step of 8 divides kWidth exactly, so the last point lands on the right edge.
void Hill(cairo_t* cr, double baseY, double amp, double phase, Rgb c) {
  cairo_move_to(cr, 0, kHeight);
  cairo_line_to(cr, 0, baseY);
  for (int x = 0; x <= kWidth; x += 8) {
    cairo_line_to(cr, x, baseY - amp * std::sin(x / 110.0 + phase) - amp * 0.5 * std::sin(x / 47.0 + phase * 2));
  }
  cairo_line_to(cr, kWidth, kHeight);
  cairo_close_path(cr);
  Source(cr, c);
  cairo_fill(cr);
}

// Puts three circles and a flat base into one path and fills it once. Their overlaps are therefore
// painted a single time; separate fills would show as denser patches, because the cloud is
// translucent. Each new sub-path stops cairo from joining the shapes with a line.
void Cloud(cairo_t* cr, double x, double y, double s, Rgb c, double a) {
  Source(cr, c, a);
  cairo_new_path(cr);
  cairo_arc(cr, x, y, 18 * s, 0, 2 * M_PI);
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + 22 * s, y - 10 * s, 22 * s, 0, 2 * M_PI);
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + 46 * s, y, 17 * s, 0, 2 * M_PI);
  cairo_new_sub_path(cr);
  cairo_rectangle(cr, x, y, 46 * s, 18 * s);
  cairo_fill(cr);
}

// Only adds the outline to the path; the caller sets the colour and fills. Cairo draws the
// straight sides itself by joining the end of one arc to the start of the next. Keep r within half
// the shorter side, or the corners overlap.
void RoundedRect(cairo_t* cr, double x, double y, double w, double h, double r) {
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
  cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
  cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
  cairo_arc(cr, x + r, y + r, r, M_PI, 1.5 * M_PI);
  cairo_close_path(cr);
}

// Everything hangs off the body's top-left corner (x, y), and later parts cover earlier ones: the
// roof hides the chimney's foot, and the panes lie over their glow. The lamps fade in between t =
// 0.42 and 0.62, across the turn from dusk to night.
void House(cairo_t* cr, double t) {
  const double x = 392, y = 226;
  const Rgb wall = Phase(t, 0xffe7c9, 0xe9b49a, 0x5d5592);
  const Rgb roof = Phase(t, 0xe98a7e, 0xb8607a, 0x3d3170);
  const double lights = Smooth(0.42, 0.62, t);
  // Chimney, body, roof.
  Source(cr, roof);
  RoundedRect(cr, x + 66, y - 44, 16, 36, 3);
  cairo_fill(cr);
  Source(cr, wall);
  RoundedRect(cr, x, y, 104, 70, 6);
  cairo_fill(cr);
  Source(cr, roof);
  cairo_move_to(cr, x - 14, y + 6);
  cairo_line_to(cr, x + 52, y - 48);
  cairo_line_to(cr, x + 118, y + 6);
  cairo_close_path(cr);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  cairo_set_line_width(cr, 10);
  // The wide stroke with round joins softens the gable's corners; the path is preserved so that
  // the same triangle can then be filled.
  cairo_stroke_preserve(cr);
  cairo_fill(cr);
  // Windows: sky-blue by day, warm when the lamps come on.
  const Rgb pane = Mix(Phase(t, 0xbfe6f7, 0x9b8fc4, 0x2a2f66), Hex(0xffd56b), lights);
  if (lights > 0) Glow(cr, x + 30, y + 30, 46, Hex(0xffc85a), 0.45 * lights);
  if (lights > 0) Glow(cr, x + 52, y - 12, 30, Hex(0xffc85a), 0.35 * lights);
  Source(cr, pane);
  RoundedRect(cr, x + 16, y + 16, 28, 26, 5);
  cairo_fill(cr);
  cairo_arc(cr, x + 52, y - 12, 9, 0, 2 * M_PI);
  cairo_fill(cr);
  Source(cr, Phase(t, 0xa5674f, 0x8a4f52, 0x3a2d5c));
  RoundedRect(cr, x + 62, y + 30, 24, 40, 8);
  cairo_fill(cr);
}

// The trunk goes first so that the three leaf circles cover its top. It reaches 16 * s below y, so
// y lies a little above the foot.
void Tree(cairo_t* cr, double x, double y, double s, Rgb leaf, Rgb trunk) {
  Source(cr, trunk);
  RoundedRect(cr, x - 4 * s, y - 10 * s, 8 * s, 26 * s, 3 * s);
  cairo_fill(cr);
  Source(cr, leaf);
  cairo_arc(cr, x, y - 24 * s, 20 * s, 0, 2 * M_PI);
  cairo_fill(cr);
  cairo_arc(cr, x - 12 * s, y - 12 * s, 13 * s, 0, 2 * M_PI);
  cairo_fill(cr);
  cairo_arc(cr, x + 12 * s, y - 12 * s, 13 * s, 0, 2 * M_PI);
  cairo_fill(cr);
}

// Paints one whole frame, back to front: sky, stars, sun, moon, clouds, hills, trees, house,
// vignette. The order does the hiding, since the sun sets and the moon rises behind the hills
// simply because those are painted later. All movement derives from index and count, so frames
// don't depend on one another.
void Frame(cairo_t* cr, int index, int count) {
  // The first frame is t = 0 and the last exactly 1: with 48 frames, index 47 gives 47/47. A
  // single frame shows the night and avoids dividing by zero.
  const double t = count > 1 ? static_cast<double>(index) / (count - 1) : 1.0;

  cairo_pattern_t* sky = cairo_pattern_create_linear(0, 0, 0, kHeight);
  const Rgb top = Phase(t, 0x7cc6ee, 0x6a58a6, 0x0f1434);
  const Rgb mid = Phase(t, 0xaadcf5, 0xd98aa0, 0x232a63);
  const Rgb low = Phase(t, 0xd4f0fb, 0xffb77c, 0x3b3a7e);
  cairo_pattern_add_color_stop_rgb(sky, 0, top.r, top.g, top.b);
  cairo_pattern_add_color_stop_rgb(sky, 0.55, mid.r, mid.g, mid.b);
  cairo_pattern_add_color_stop_rgb(sky, 0.85, low.r, low.g, low.b);
  cairo_set_source(cr, sky);
  cairo_paint(cr);

  // Stars come out one after another as the sky darkens.
  uint32_t seed = 12345;
  for (int i = 0; i < 46; ++i) {
    // The seed restarts in every frame and both coordinates are drawn before the invisible stars
    // are skipped, so each star keeps its place throughout the film. The shift drops the
    // generator's low bits, which repeat after short cycles.
    seed = seed * 1664525u + 1013904223u;
    const double sx = (seed >> 8) % kWidth;
    seed = seed * 1664525u + 1013904223u;
    const double sy = 12 + (seed >> 8) % 190;
    // Twelve staggered starts: the last group begins at 0.825 and is fully out at 0.975, just
    // before the film ends.
    const double start = 0.55 + (i % 12) * 0.025;
    const double twinkle = 0.75 + 0.25 * std::sin(index * 0.7 + i * 1.3);
    const double a = Smooth(start, start + 0.15, t) * twinkle;
    if (a <= 0) continue;
    const double r = (i % 5 == 0) ? 2.6 : 1.6;
    Glow(cr, sx, sy, r * 3.5, Hex(0xfff1c0), 0.35 * a);
    Source(cr, Hex(0xfff6d8), a);
    cairo_arc(cr, sx, sy, r, 0, 2 * M_PI);
    cairo_fill(cr);
  }

  // The sun sinks behind the far hills, turning orange.
  const double sunY = 96 + 200 * Smooth(0.0, 0.6, t);
  const Rgb sun = Mix(Hex(0xfff3a0), Hex(0xff9250), Smooth(0.1, 0.5, t));
  Glow(cr, 170, sunY, 95, sun, 0.5 * (1 - Smooth(0.5, 0.65, t)));
  Source(cr, sun);
  cairo_arc(cr, 170, sunY, 30, 0, 2 * M_PI);
  cairo_fill(cr);

  // A crescent moon rises on the right once the sun has gone.
  const double moonT = Smooth(0.45, 1.0, t);
  if (moonT > 0) {
    const double mx = 560 - 40 * moonT, my = 330 - 250 * moonT;
    // The dark side of the moon hides the stars behind it.
    cairo_set_source(cr, sky);
    cairo_arc(cr, mx, my, 26, 0, 2 * M_PI);
    cairo_fill(cr);
    Glow(cr, mx, my, 70, Hex(0xfff0b8), 0.4 * moonT);
    // The crescent is a disc with a second disc erased from it. The group keeps the erasing on a
    // layer of its own; directly on the frame it would cut through the sky as well. Popping the
    // group also restores the normal operator.
    cairo_push_group(cr);
    Source(cr, Hex(0xfff3c4));
    cairo_arc(cr, mx, my, 26, 0, 2 * M_PI);
    cairo_fill(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
    cairo_arc(cr, mx + 12, my - 8, 22, 0, 2 * M_PI);
    cairo_fill(cr);
    cairo_pop_group_to_source(cr);
    cairo_paint(cr);
  }

  // Freed only here because the moon reuses the gradient to blot out stars with matching sky.
  cairo_pattern_destroy(sky);

  // Clouds drift left and fade to faint shapes at night.
  const Rgb cloud = Phase(t, 0xffffff, 0xffd0c8, 0x5b5a9c);
  const double cloudA = 0.95 - 0.2 * Smooth(0.5, 0.9, t);
  Cloud(cr, 420 - 40 * t, 70, 1.3, cloud, cloudA);
  Cloud(cr, 60 - 25 * t, 130, 1.0, cloud, cloudA);

  Hill(cr, 262, 18, 0.8, Phase(t, 0x9ad6b0, 0x9c7fa8, 0x2a3268));
  Hill(cr, 300, 12, 2.4, Phase(t, 0x79c08d, 0x6f6a9a, 0x1c2250));
  const Rgb leaf = Phase(t, 0x5fae78, 0x5b5a8a, 0x182048);
  const Rgb trunk = Phase(t, 0x9a6b4f, 0x6e4e5e, 0x2a2448);
  Tree(cr, 336, 290, 1.2, leaf, trunk);
  Tree(cr, 540, 286, 1.0, leaf, trunk);
  Tree(cr, 92, 310, 1.4, leaf, trunk);
  House(cr, t);

  // A gentle darkening at the edges once night has come.
  cairo_pattern_t* vig =
      cairo_pattern_create_radial(kWidth / 2.0, kHeight / 2.0, 150, kWidth / 2.0, kHeight / 2.0, 380);
  // The middle 150 px stay clear. A corner lies about 367 px out, so it gets nearly the full 0.45
  // at the end.
  cairo_pattern_add_color_stop_rgba(vig, 0, 0, 0, 0, 0);
  cairo_pattern_add_color_stop_rgba(vig, 1, 0.02, 0.02, 0.1, 0.45 * Smooth(0.5, 1.0, t));
  cairo_set_source(cr, vig);
  cairo_paint(cr);
  cairo_pattern_destroy(vig);
}

// The whole text must be a number above zero: "12fps", "0" and an empty text are refused.
bool ParsePositive(const char* text, double& out) {
  char* end = nullptr;
  out = std::strtod(text, &end);
  return end && *end == '\0' && out > 0;
}

}  // namespace

int main(int argc, char** argv) {
  double fps = 12, seconds = 4;
  fs::path manifest;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if ((arg == "--fps" || arg == "--seconds") && i + 1 < argc) {
      double v = 0;
      if (!ParsePositive(argv[++i], v)) {
        std::cerr << "bt_film: " << arg << " needs a number above 0\n";
        return 2;
      }
      (arg == "--fps" ? fps : seconds) = v;
    } else if (manifest.empty() && !arg.starts_with("--")) {
      manifest = arg;
    } else {
      // Reached by an unknown option, an option lacking its value or a second path; clearing the
      // manifest leads to the usage message below.
      manifest.clear();
      break;
    }
  }
  if (manifest.empty()) {
    std::cerr << "usage: bt_film [--fps N] [--seconds S] <out-manifest.json>\n";
    return 2;
  }
  // The defaults give 12 * 4 = 48 frames; a very short film still gets one.
  const int count = std::max(1, static_cast<int>(std::lround(fps * seconds)));
  const std::string name = manifest.stem().string();
  const fs::path dir = manifest.parent_path() / name;
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) {
    std::cerr << dir.string() << ": cannot create: " << ec.message() << "\n";
    return 1;
  }
  // Frames of an earlier, longer film would linger and be shipped.
  const std::regex frameName("[0-9]{3,}\\.png");
  // The pattern takes three or more digits because "%03d" widens to 1000.png after 999.png. Other
  // files in the folder are left alone.
  for (const auto& e : fs::directory_iterator(dir, ec)) {
    if (std::regex_match(e.path().filename().string(), frameName)) fs::remove(e.path(), ec);
  }

  nlohmann::json frames = nlohmann::json::array();
  // One surface serves all frames: the opaque sky covers the previous picture, and a new context
  // per frame starts from cairo's default state.
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kWidth, kHeight);
  for (int i = 0; i < count; ++i) {
    cairo_t* cr = cairo_create(surface);
    Frame(cr, i, count);
    cairo_destroy(cr);
    char file[32];
    std::snprintf(file, sizeof file, "%03d.png", i);
    const fs::path out = dir / file;
    if (cairo_surface_write_to_png(surface, out.c_str()) != CAIRO_STATUS_SUCCESS) {
      std::cerr << out.string() << ": cannot write\n";
      cairo_surface_destroy(surface);
      return 1;
    }
    // Relative to the manifest's folder, so the two can be moved together.
    frames.push_back(name + "/" + file);
  }
  cairo_surface_destroy(surface);

  // Whole frame rates are written as integers, as a film manifest has them.
  const nlohmann::json fpsValue = fps == std::floor(fps) ? nlohmann::json(static_cast<int>(fps)) : nlohmann::json(fps);
  const nlohmann::json doc = {{"fps", fpsValue}, {"width", kWidth}, {"height", kHeight}, {"frames", frames}};
  // Written last, and under a temporary name, so that the manifest never lists frames still to be
  // drawn and a reader never meets half of it.
  const fs::path tmp = manifest.string() + ".tmp";
  {
    std::ofstream out(tmp);
    out << doc.dump(1) << "\n";
    // Closing flushes the buffer, so a failure such as a full disk shows up in the check that
    // follows.
    out.close();
    if (!out) {
      std::cerr << manifest.string() << ": cannot write\n";
      return 1;
    }
  }
  fs::rename(tmp, manifest, ec);
  if (ec) {
    std::cerr << manifest.string() << ": cannot write: " << ec.message() << "\n";
    return 1;
  }
  return 0;
}
