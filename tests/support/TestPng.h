#pragma once
#include <filesystem>

#include "platform/draw/Image.h"
#include "platform/draw/Png.h"

namespace bt::test {

// A w x h PNG of one colour (straight RGBA); false if it could not be written.
inline bool WriteSolidPng(const std::filesystem::path& file, int w, int h, uint32_t r, uint32_t g, uint32_t b, uint32_t a = 255) {
  Image im = Image::Make(w, h);
  im.Fill(0, 0, w, h, Image::Premultiplied(r, g, b, a));
  return WritePng(im, file, nullptr);
}

}  // namespace bt::test
