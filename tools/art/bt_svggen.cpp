// bt_svggen: writes the SVG sources that are easier to compute than to draw by hand (glyph
// sprites, the title, the test-ad pictures, paper and star fields).
//
//   bt_svggen <out-folder>
//
// Writes <out-folder>/{numbers,alphabat,BG,UI}/*.svg; bt_atlas draws them with the hand-made ones.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "GlyphBook.h"
#include "ToolError.h"

namespace fs = std::filesystem;

namespace {

// Small fixed generator: the same sources on every machine.
class Lcg {
 public:
  explicit Lcg(uint32_t seed) : state_(seed) {}
  // Returns a value from 0 up to but excluding 1: the upper 24 bits of the state divided by 2^24.
  // The low 8 bits are dropped because they repeat after short cycles. The state wraps at 32 bits
  // by design of unsigned arithmetic. Each call moves the sequence on, so adding or removing one
  // changes every later shape in the same picture.
  double Next() {
    state_ = state_ * 1664525u + 1013904223u;
    return (state_ >> 8) / 16777216.0;
  }
  double Range(double a, double b) { return a + (b - a) * Next(); }

 private:
  uint32_t state_;
};

// Five significant digits, not five decimals: 1234.56 becomes 1234.6 and 0.333333 becomes 0.33333.
// Trailing zeros are dropped, so 1920 stays 1920.
std::string Num(double v) {
  std::ostringstream s;
  s.precision(5);
  s << v;
  return s.str();
}

// A glyph with its offset in glyph units and its tilt in degrees about the point (50, 100).
struct Placed {
  char c;
  double dx, dy, rot;
};

// The edge and halo colours are read only when `glow` is set, which is why kPlain leaves them
// empty.
struct Style {
  bool glow;
  std::string body, edge, halo;
  double stroke;
};

const Style kGlow{true, "#fff1bd", "#f3ae4b", "#ffd370", bt::GlyphBook::kStroke};
const Style kPlain{false, "#3b3f86", "", "", 20.0};

// One or more glyphs with the shared look; the picture is cropped to them plus room for the glow.
struct Cell {
  // A zero width means no fixed cell: the picture is then cropped to the glyphs themselves.
  double w = 0, h = 0;
};

// The largest glyph of a family: every sprite of the family gets this size with its glyph centred,
// so that a fixed image rectangle shows them all undistorted and evenly sized.
Cell FamilyCell(const std::string& chars) {
  // Takes the widest width and the tallest height separately, so they may come from different
  // glyphs. These measure centre lines only; GlyphSvg adds the stroke and margin.
  Cell cell;
  for (char c : chars) {
    const bt::GlyphBox b = bt::GlyphBook::Bounds(bt::GlyphBook::Path(c));
    cell.w = std::max(cell.w, b.maxX - b.minX);
    cell.h = std::max(cell.h, b.maxY - b.minY);
  }
  return cell;
}

// One or more glyphs with the shared look, cropped to them (or to `cell` around them) plus room
// for the glow.
std::string GlyphSvg(const std::vector<Placed>& glyphs, const Style& st, double k, Cell cell = {},
                     const std::string& extraAbove = "", bt::GlyphBox extend = {1e9, 1e9, -1e9, -1e9}) {
  // The default `extend` is an inside-out box, so the first glyph replaces it whatever its
  // position. A caller passes a real box when `extraAbove` draws beyond the glyphs, because that
  // markup isn't measured here.
  double minX = extend.minX, maxX = extend.maxX, minY = extend.minY, maxY = extend.maxY;
  std::string group;
  for (const Placed& g : glyphs) {
    const std::string d = bt::GlyphBook::Path(g.c);
    const bt::GlyphBox b = bt::GlyphBook::Bounds(d);
    // The bounds are those of the upright glyph, so a tilted one gets 12 units of slack. At the
    // title's 5 degrees, a point 100 units from the pivot moves by about 8.7.
    const double reach = g.rot == 0 ? 0 : 12;
    minX = std::min(minX, b.minX + g.dx - reach);
    maxX = std::max(maxX, b.maxX + g.dx + reach);
    minY = std::min(minY, b.minY + g.dy - reach);
    maxY = std::max(maxY, b.maxY + g.dy + reach);
    group += "<path transform=\"translate(" + Num(g.dx) + "," + Num(g.dy) + ") rotate(" + Num(g.rot) +
             " 50 100)\" d=\"" + d + "\"/>";
  }
  // Swaps the tight box for the family's cell around the same centre, which gives each sprite of a
  // family the same size. A glyph larger than the cell would lose its margin, so the cell must
  // come from a family at least as large.
  if (cell.w > 0) {
    const double cx = (minX + maxX) / 2, cy = (minY + maxY) / 2;
    minX = cx - cell.w / 2;
    maxX = cx + cell.w / 2;
    minY = cy - cell.h / 2;
    maxY = cy + cell.h / 2;
  }
  // The glow needs the wider margin: with stroke 22 the halo's stroke reaches 26 units from the
  // centre line, while the picture reaches 11 + 30 = 41, which leaves 15 for the blur to fade out.
  const double margin = st.glow ? 30 : 4;
  const double x0 = minX - st.stroke / 2 - margin, y0 = minY - st.stroke / 2 - margin;
  const double w = maxX - minX + st.stroke + 2 * margin, h = maxY - minY + st.stroke + 2 * margin;
  std::ostringstream o;
  // The viewBox stays in glyph units and only the outer size is multiplied by k. A plain cell 70
  // wide makes 70 + 20 + 8 = 98 units, and at 0.55 its 53.9 px round up to 54.
  o << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << Num(std::ceil(w * k)) << "\" height=\""
    << Num(std::ceil(h * k)) << "\" viewBox=\"" << Num(x0) << " " << Num(y0) << " " << Num(w) << " " << Num(h)
    << "\">\n";
  // The glyphs are stored once, without any stroke of their own, so each <use> below can draw them
  // in its own colour and width. The overflow must be visible, or the symbol would clip whatever
  // lies outside its viewport.
  o << "<defs><symbol id=\"g\" overflow=\"visible\">" << group << "</symbol>";
  if (st.glow) {
    // The filter area is the whole picture, given in user units. The default area follows the bare
    // geometry, which ignores the stroke, and could cut the halo off.
    o << "<filter id=\"halo\" filterUnits=\"userSpaceOnUse\" x=\"" << Num(x0) << "\" y=\"" << Num(y0) << "\" width=\""
      << Num(w) << "\" height=\"" << Num(h) << "\"><feGaussianBlur stdDeviation=\"10\"/></filter>";
  }
  o << "</defs>\n";
  const std::string line = "fill=\"none\" stroke-linecap=\"round\" stroke-linejoin=\"round\"";
  if (st.glow) {
    o << "<use href=\"#g\" " << line << " stroke=\"" << st.halo << "\" stroke-opacity=\"0.8\" stroke-width=\""
      << Num(st.stroke + 30) << "\" filter=\"url(#halo)\"/>\n";
    // Eight units wider than the body painted over it, so a rim of 4 shows on either side.
    o << "<use href=\"#g\" " << line << " stroke=\"" << st.edge << "\" stroke-width=\"" << Num(st.stroke + 8)
      << "\"/>\n";
    o << "<use href=\"#g\" " << line << " stroke=\"" << st.body << "\" stroke-width=\"" << Num(st.stroke) << "\"/>\n";
    // A soft highlight on the upper-left edge keeps the glyph round rather than flat.
    o << "<use href=\"#g\" transform=\"translate(-2.5,-3)\" " << line
      << " stroke=\"#ffffff\" stroke-opacity=\"0.55\" stroke-width=\"7\"/>\n";
  } else {
    o << "<use href=\"#g\" " << line << " stroke=\"" << st.body << "\" stroke-width=\"" << Num(st.stroke) << "\"/>\n";
  }
  // Goes last, and thus over the glyphs, in the same glyph units.
  o << extraAbove << "</svg>\n";
  return o.str();
}

void Write(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  const fs::path tmp = file.string() + ".tmp";
  std::ofstream out(tmp);
  out << text;
  out.close();
  if (!out) throw bt::ToolError(file.string(), "cannot write");
  fs::rename(tmp, file);
}

std::string Star(double cx, double cy, double r, const std::string& fill, double opacity) {
  // Five soft points: the inner radius is large so the star reads as rounded.
  std::ostringstream d;
  // Ten corners 36 degrees apart, starting at the top (y grows downwards) and alternating between
  // r and r / 2. The stroke with round joins added below blunts the points and widens the star by
  // 0.175 * r: for r = 16 it is 5.6 wide and adds 2.8.
  for (int i = 0; i < 10; ++i) {
    const double a = -M_PI / 2 + i * M_PI / 5;
    const double rr = (i % 2 == 0) ? r : r * 0.5;
    d << (i == 0 ? "M" : "L") << Num(cx + rr * std::cos(a)) << "," << Num(cy + rr * std::sin(a)) << " ";
  }
  d << "Z";
  return "<path d=\"" + d.str() + "\" fill=\"" + fill + "\" fill-opacity=\"" + Num(opacity) + "\" stroke=\"" + fill +
         "\" stroke-opacity=\"" + Num(opacity) + "\" stroke-width=\"" + Num(r * 0.35) +
         "\" stroke-linejoin=\"round\"/>";
}

// A deep night paper: a soft gradient, light fibres and flecks, and a vignette.
std::string Paper(uint32_t seed, const std::string& top, const std::string& bottom, const std::string& fleck) {
  // The seed alone fixes where the marks fall, so papers with different seeds differ in pattern as
  // well as in colour. The layers go from back to front: gradient, blurred wash, fibres, flecks,
  // vignette.
  Lcg rnd(seed);
  std::ostringstream o;
  o << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"1920\" height=\"1080\" viewBox=\"0 0 1920 1080\">\n"
    << "<defs><linearGradient id=\"sky\" x1=\"0\" y1=\"0\" x2=\"0\" y2=\"1\"><stop offset=\"0\" stop-color=\"" << top
    << "\"/><stop offset=\"1\" stop-color=\"" << bottom << "\"/></linearGradient>"
    << "<radialGradient id=\"vig\" cx=\"0.5\" cy=\"0.45\" r=\"0.75\"><stop offset=\"0.55\" stop-color=\"#000\" "
       "stop-opacity=\"0\"/><stop offset=\"1\" stop-color=\"#05071a\" stop-opacity=\"0.55\"/></radialGradient>"
    << "<filter id=\"soft\"><feGaussianBlur stdDeviation=\"2\"/></filter>"
    << "<filter id=\"wash\" filterUnits=\"userSpaceOnUse\" x=\"0\" y=\"0\" width=\"1920\" height=\"1080\">"
       "<feGaussianBlur stdDeviation=\"70\"/></filter></defs>\n"
    << "<rect width=\"1920\" height=\"1080\" fill=\"url(#sky)\"/>\n<g filter=\"url(#wash)\">\n";
  for (int i = 0; i < 26; ++i) {
    // Large faint clouds of tone give the paper its uneven wash.
    o << "<ellipse cx=\"" << Num(rnd.Range(0, 1920)) << "\" cy=\"" << Num(rnd.Range(0, 1080)) << "\" rx=\""
      << Num(rnd.Range(120, 380)) << "\" ry=\"" << Num(rnd.Range(60, 200)) << "\" fill=\"" << fleck
      << "\" fill-opacity=\"" << Num(rnd.Range(0.03, 0.07)) << "\"/>\n";
  }
  o << "</g>\n<g filter=\"url(#soft)\">\n";
  for (int i = 0; i < 160; ++i) {
    // A start point, a length and a direction. The fibre is a curve relative to its start, and its
    // control point sits halfway along, shifted by up to 8 units each way, so that it bends
    // slightly instead of lying straight.
    const double x = rnd.Range(0, 1920), y = rnd.Range(0, 1080), len = rnd.Range(20, 70), a = rnd.Range(0, M_PI);
    o << "<path d=\"M" << Num(x) << "," << Num(y) << " q" << Num(len / 2 * std::cos(a) + rnd.Range(-8, 8)) << ","
      << Num(len / 2 * std::sin(a) + rnd.Range(-8, 8)) << " " << Num(len * std::cos(a)) << "," << Num(len * std::sin(a))
      << "\" fill=\"none\" stroke=\"" << fleck << "\" stroke-opacity=\"" << Num(rnd.Range(0.025, 0.06))
      << "\" stroke-width=\"" << Num(rnd.Range(2, 4)) << "\" stroke-linecap=\"round\"/>\n";
  }
  for (int i = 0; i < 260; ++i) {
    o << "<circle cx=\"" << Num(rnd.Range(0, 1920)) << "\" cy=\"" << Num(rnd.Range(0, 1080)) << "\" r=\""
      << Num(rnd.Range(2, 6)) << "\" fill=\"" << fleck << "\" fill-opacity=\"" << Num(rnd.Range(0.03, 0.08))
      << "\"/>\n";
  }
  o << "</g>\n<rect width=\"1920\" height=\"1080\" fill=\"url(#vig)\"/>\n</svg>\n";
  return o.str();
}

std::string NightSky() {
  Lcg rnd(7);
  std::ostringstream o;
  o << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"1920\" height=\"1080\" viewBox=\"0 0 1920 1080\">\n"
    << "<defs><linearGradient id=\"sky\" x1=\"0\" y1=\"0\" x2=\"0\" y2=\"1\"><stop offset=\"0\" "
       "stop-color=\"#0f1434\"/>"
       "<stop offset=\"0.6\" stop-color=\"#252c66\"/><stop offset=\"1\" stop-color=\"#4a3f86\"/></linearGradient>"
       "<radialGradient id=\"haze\" cx=\"0.5\" cy=\"1\" r=\"0.7\"><stop offset=\"0\" stop-color=\"#f6b8c8\" "
       "stop-opacity=\"0.28\"/><stop offset=\"1\" stop-color=\"#f6b8c8\" stop-opacity=\"0\"/></radialGradient></defs>\n"
    << "<rect width=\"1920\" height=\"1080\" fill=\"url(#sky)\"/>\n<rect width=\"1920\" height=\"1080\" "
       "fill=\"url(#haze)\"/>\n";
  for (int i = 0; i < 140; ++i) {
    // Stars stop at y 820 and the larger ones below at 700, so the lowest part of the sky is left
    // to the pink haze.
    const double x = rnd.Range(0, 1920), y = rnd.Range(0, 820);
    o << "<circle cx=\"" << Num(x) << "\" cy=\"" << Num(y) << "\" r=\"" << Num(rnd.Range(2.5, 5.5))
      << "\" fill=\"#fff3c8\" fill-opacity=\"" << Num(rnd.Range(0.35, 0.9)) << "\"/>\n";
  }
  for (int i = 0; i < 10; ++i) {
    o << Star(rnd.Range(80, 1840), rnd.Range(60, 700), rnd.Range(12, 20), "#ffe39a", 0.9) << "\n";
  }
  o << "</svg>\n";
  return o.str();
}

std::string TestAd(double w, double h, bool banner) {
  // The words are laid out in glyph units and scaled into the panel.
  const std::string words = "TEST AD";
  // Letters advance by 108 units and the space by 60, so "TEST AD" ends at x = 6 * 108 + 60 = 708,
  // and textW is 700 without the last gap.
  std::string glyphs;
  double x = 0;
  for (char c : words) {
    if (c != ' ') {
      glyphs += "<path transform=\"translate(" + Num(x) + ",0)\" d=\"" + bt::GlyphBook::Path(c) + "\"/>";
    }
    x += (c == ' ') ? 60 : 108;
  }
  const double textW = x - 8;
  // A banner is limited by its height, so the words take half of that; the large picture is
  // limited by its width. For 960x150 the scale is 75 / 120 = 0.625 and the words are 437.5 wide;
  // for 960x540 it is 480 / 700, about 0.686.
  const double scale = banner ? (h * 0.5) / 120 : (w * 0.5) / textW;
  // Centres the words. Capitals start at y 20 in glyph units, so that offset is taken off after
  // scaling: the banner's ty is 37.5 - 12.5 = 25.
  const double tx = (w - textW * scale) / 2 - 10 * scale, ty = (h - 120 * scale) / 2 - 20 * scale;
  const double r = banner ? h * 0.22 : w * 0.03;
  std::ostringstream o;
  o << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << Num(w) << "\" height=\"" << Num(h) << "\">\n"
    << "<rect x=\"4\" y=\"4\" width=\"" << Num(w - 8) << "\" height=\"" << Num(h - 8) << "\" rx=\"" << Num(r)
    << "\" fill=\"#fdf3e1\" stroke=\"#e0507a\" stroke-width=\"8\" stroke-dasharray=\"28 16\"/>\n";
  // Two bands, at 12-32% and 68-88% of the height, leave the middle free for the words. In the 540
  // px picture they end at 172.8 and resume at 367.2, while the words span about 229 to 311.
  if (!banner) {
    o << "<rect x=\"" << Num(w * 0.1) << "\" y=\"" << Num(h * 0.12) << "\" width=\"" << Num(w * 0.8) << "\" height=\""
      << Num(h * 0.2) << "\" rx=\"" << Num(h * 0.04) << "\" fill=\"#f4c9d6\"/>\n"
      << "<rect x=\"" << Num(w * 0.1) << "\" y=\"" << Num(h * 0.68) << "\" width=\"" << Num(w * 0.8) << "\" height=\""
      << Num(h * 0.2) << "\" rx=\"" << Num(h * 0.04) << "\" fill=\"#c8e6f4\"/>\n";
  }
  o << "<g transform=\"translate(" << Num(tx) << "," << Num(ty) << ") scale(" << Num(scale)
    << ")\" fill=\"none\" stroke=\"#c2335e\" stroke-width=\"20\" stroke-linecap=\"round\" stroke-linejoin=\"round\">"
    << glyphs << "</g>\n</svg>\n";
  return o.str();
}

// Deletes the four folders under root before writing anything, including files that didn't come
// from here. Hand-made sources must therefore be kept elsewhere.
void Generate(const fs::path& root) {
  // A source dropped from this generator must not linger and still be packed.
  for (const char* atlas : {"numbers", "alphabat", "BG", "UI"}) fs::remove_all(root / atlas);
  const Cell digits = FamilyCell("0123456789");
  const Cell letters = FamilyCell("abcdefghijklmnopqrstuvwxyz");
  // Plain digits are typed side by side in the gate's answer box, 60 units apart: one stays
  // narrower than that.
  const double plain = 0.55;
  for (int d = 0; d <= 9; ++d) {
    const char c = static_cast<char>('0' + d);
    Write(root / "numbers" / ("num_glow_0" + std::to_string(d) + ".svg"), GlyphSvg({{c, 0, 0, 0}}, kGlow, 1.2, digits));
    Write(root / "numbers" / ("num_0" + std::to_string(d) + ".svg"), GlyphSvg({{c, 0, 0, 0}}, kPlain, plain, digits));
  }
  // The signs use the digits' cell, so they come out the same size as the plain digits and can
  // stand in a row with them.
  Write(root / "numbers" / "num_plus.svg", GlyphSvg({{'+', 0, 0, 0}}, kPlain, plain, digits));
  Write(root / "numbers" / "num_minus.svg", GlyphSvg({{'-', 0, 0, 0}}, kPlain, plain, digits));
  for (char c = 'a'; c <= 'z'; ++c) {
    Write(root / "alphabat" / (std::string("alpha_") + c + "_glow.svg"),
          GlyphSvg({{c, 0, 0, 0}}, kGlow, 1.15, letters));
  }

  // The title bobs like a lullaby: each letter a little higher or lower and tilted.
  const std::string name = "dormelo";
  std::vector<Placed> title;
  double x = 0;
  for (size_t i = 0; i < name.size(); ++i) {
    const double bob = (i % 2 == 0) ? -8 : 8;
    title.push_back({name[i], x, bob, (i % 2 == 0) ? -5.0 : 5.0});
    // The advance is set per letter because the title's glyphs differ in width: m takes 118, l
    // takes 58 and the rest 92. After the seven letters x is 636, which places the moon.
    x += (name[i] == 'm') ? 118 : (name[i] == 'l' ? 58 : 92);
  }
  const std::string moon =
      "<path transform=\"translate(" + Num(x + 8) +
      ",2)\" d=\"M40,0 C12,6 -2,34 6,60 C14,84 40,96 64,88 "
      "C40,84 24,62 26,40 C28,20 34,8 40,0 Z\" fill=\"#ffe08a\" stroke=\"#f3ae4b\" stroke-width=\"6\" "
      "stroke-linejoin=\"round\"/>" +
      Star(-26, 20, 16, "#ffe9a8", 1.0);
  // The moon and the star aren't glyphs, so their room is given by hand: the star's left point is
  // at -42, and the moon's right edge at x + 8 + 64 = x + 72. Change this box whenever either is
  // moved.
  Write(root / "BG" / "title.svg", GlyphSvg(title, kGlow, 0.9, {}, moon, {-44, 0, x + 72, 100}));

  Write(root / "BG" / "bg_paper_02.svg", Paper(2, "#1c2352", "#2f3470", "#c9c3f0"));
  Write(root / "BG" / "bg_paper_03.svg", Paper(3, "#22204e", "#40336e", "#f0c8dc"));
  Write(root / "BG" / "night_sky.svg", NightSky());
  Write(root / "UI" / "ad_banner.svg", TestAd(960, 150, true));
  Write(root / "UI" / "ad_interstitial.svg", TestAd(960, 540, false));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: bt_svggen <out-folder>\n";
    return 2;
  }
  // Covers filesystem errors as well as failed writes. Files finished before a failure stay in
  // place.
  try {
    Generate(argv[1]);
  } catch (const std::exception& e) {
    std::cerr << e.what() << "\n";
    return 1;
  }
  return 0;
}
