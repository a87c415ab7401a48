/*
 * Loads an SVG with librsvg, works out its size in pixels and paints it through cairo onto a new
 * ARGB surface, which the caller then owns. The size comes first because it decides the surface's
 * dimensions and the scale of the drawing. Each failure goes through one of the two Fail overloads
 * and leaves as a ToolError carrying the file and a one-line reason.
 */
#include "SvgRaster.h"

#include <librsvg/rsvg.h>

#include <cmath>
#include <sstream>

#include "ToolError.h"

namespace bt {

namespace {

struct HandleDeleter {
  void operator()(RsvgHandle* h) const { g_object_unref(h); }
};

// librsvg reports parser errors over several lines; the build prints one.
std::string OneLine(const char* msg) {
  // A null message becomes "unknown error"; "bad tag\n" becomes "bad tag".
  std::string s = msg ? msg : "unknown error";
  for (char& c : s) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

[[noreturn]] void Fail(const std::filesystem::path& file, const std::string& reason) {
  throw ToolError(file.string(), reason);
}

[[noreturn]] void Fail(const std::filesystem::path& file, GError* err) {
  // Takes ownership of err: the text is copied out before the error is freed, since the throw
  // never returns here. A null err is accepted.
  std::string reason = OneLine(err ? err->message : nullptr);
  if (err) g_error_free(err);
  Fail(file, reason);
}

}  // namespace

SurfacePtr SvgRaster::Render(const std::filesystem::path& file, double scale, int maxSide) {
  GError* err = nullptr;
  GFile* gfile = g_file_new_for_path(file.c_str());
  std::unique_ptr<RsvgHandle, HandleDeleter> handle(
      rsvg_handle_new_from_gfile_sync(gfile, RSVG_HANDLE_FLAGS_NONE, nullptr, &err));
  g_object_unref(gfile);
  if (!handle) Fail(file, err);
  // Must precede the size query, because lengths in physical units become pixels through the dpi:
  // 1in is 96 px.
  rsvg_handle_set_dpi(handle.get(), 96.0);

  double w = 0;
  double h = 0;
  if (!rsvg_handle_get_intrinsic_size_in_pixels(handle.get(), &w, &h)) {
    gboolean hasW = FALSE, hasH = FALSE, hasBox = FALSE;
    RsvgLength lw, lh;
    RsvgRectangle box;
    rsvg_handle_get_intrinsic_dimensions(handle.get(), &hasW, &lw, &hasH, &lh, &hasBox, &box);
    if (!hasBox) Fail(file, "no size: give the <svg> element a width and height or a viewBox");
    w = box.width;
    h = box.height;
  }
  // Written as a negation so that NaN is refused too.
  if (!(w > 0) || !(h > 0)) Fail(file, "empty size");
  // The small subtraction absorbs floating-point noise: 100 * 1.1 is slightly above 110 and would
  // otherwise round up to 111.
  const int pw = static_cast<int>(std::ceil(w * scale - 1e-6));
  const int ph = static_cast<int>(std::ceil(h * scale - 1e-6));
  if (pw < 1 || ph < 1 || pw > maxSide || ph > maxSide) {
    std::ostringstream msg;
    msg << "drawn size " << pw << "x" << ph << " at scale " << scale << " does not fit a page of at most " << maxSide
        << " px";
    Fail(file, msg.str());
  }

  SurfacePtr surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pw, ph));
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) Fail(file, "out of memory");
  cairo_t* cr = cairo_create(surface.get());
  // Scales by the rounded size rather than by `scale`, so the drawing fills its last pixel: 10.5
  // units on 11 px are stretched by 11/10.5.
  cairo_scale(cr, static_cast<double>(pw) / w, static_cast<double>(ph) / h);
  RsvgRectangle viewport{0, 0, w, h};
  const gboolean ok = rsvg_handle_render_document(handle.get(), cr, &viewport, &err);
  // Read the status before the context is destroyed, and destroy the context before either Fail
  // can throw, or it would leak.
  const cairo_status_t status = cairo_status(cr);
  cairo_destroy(cr);
  if (!ok) Fail(file, err);
  if (status != CAIRO_STATUS_SUCCESS) Fail(file, cairo_status_to_string(status));
  cairo_surface_flush(surface.get());
  return surface;
}

}  // namespace bt
