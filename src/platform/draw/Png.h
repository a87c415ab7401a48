#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

#include "platform/draw/Image.h"

namespace bt {

// What a PNG's header says, read before any pixel is decoded.
struct PngHeader {
  int width = 0, height = 0;
};

// The largest picture a caller takes; a header that says more is refused before any pixel is decoded, so a
// picture can never cost more memory than its caller allows.
struct PngLimits {
  static constexpr int kMaxSide = 1 << 15;
  // 256 MB decoded, whatever the sides: a long strip may be wide, but no picture may cost gigabytes (and a
  // 32-bit processor could not even count them).
  static constexpr int64_t kMaxPixels = int64_t{1} << 26;
  int maxWidth = kMaxSide;
  int maxHeight = kMaxSide;
};

// The signature and the IHDR chunk; null (and why) when the bytes are not a PNG or its size is refused.
std::optional<PngHeader> ReadPngHeader(std::span<const uint8_t> bytes, std::string* error, PngLimits limits = {});

// The one decoder for atlas pages and film frames: any PNG colour type to premultiplied RGBA8.
// Null (and why) for a corrupt, truncated or refused picture; never crashes on bad bytes. Before decoding,
// every chunk's length is checked against the bytes that follow it.
std::optional<Image> DecodePng(std::span<const uint8_t> bytes, std::string* error, PngLimits limits = {});

// Reads a whole file and decodes it; errors read "<file>: <reason>".
std::optional<Image> LoadPng(const std::filesystem::path& file, std::string* error, PngLimits limits = {});

// The header of a file without reading the rest; errors read "<file>: <reason>".
std::optional<PngHeader> ReadPngHeaderOf(const std::filesystem::path& file, std::string* error, PngLimits limits = {});

// Writes the picture as an 8-bit RGBA PNG (straight alpha, as PNG has it). False (and why) on failure.
bool WritePng(const Image& image, const std::filesystem::path& file, std::string* error);

}  // namespace bt
