#include "platform/draw/Png.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>

// stb decodes PNG only here; it builds for the desktop and for WebAssembly alike, with no library to link.
#define STBI_ONLY_PNG
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#define STBI_MAX_DIMENSIONS (1 << 15)
#define STB_IMAGE_IMPLEMENTATION
#if !BEDTIME_HAVE_ZLIB
#define STBI_WRITE_NO_STDIO
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#endif
#define STB_IMAGE_STATIC
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#pragma GCC diagnostic ignored "-Wshadow"
#pragma GCC diagnostic ignored "-Wdouble-promotion"
#include <stb/stb_image.h>
#if !BEDTIME_HAVE_ZLIB
#include <stb/stb_image_write.h>
#endif
#pragma GCC diagnostic pop

#if BEDTIME_HAVE_ZLIB
#include <zlib.h>
#endif

namespace bt {
namespace {

constexpr int kMaxSide = PngLimits::kMaxSide;
// Four times the largest page we build; nothing the game reads comes near it.
constexpr size_t kMaxFileBytes = 256u << 20;

bool Fail(std::string* error, const std::string& reason) {
  if (error) *error = reason;
  return false;
}

uint32_t BigEndian(const uint8_t* p) {
  return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
         (static_cast<uint32_t>(p[2]) << 8) | p[3];
}

std::optional<std::vector<uint8_t>> ReadFile(const std::filesystem::path& file, size_t limit, std::string* error) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    Fail(error, file.string() + ": cannot be opened");
    return std::nullopt;
  }
  std::vector<uint8_t> bytes;
  if (limit == 0) {
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  } else {
    bytes.resize(limit);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(limit));
    bytes.resize(static_cast<size_t>(in.gcount()));
  }
  if (in.bad()) {
    Fail(error, file.string() + ": cannot be read");
    return std::nullopt;
  }
  return bytes;
}

// Every chunk (length, type, data, CRC) must lie within the file, up to the closing IEND: a length that
// claims more than is left is refused here, before the decoder would go looking for it.
bool ChunksFit(std::span<const uint8_t> bytes, std::string* error) {
  size_t at = 8;
  while (true) {
    const size_t left = bytes.size() - at;
    if (left < 12) return Fail(error, "corrupt PNG (it ends before its last chunk)");
    const uint32_t length = BigEndian(bytes.data() + at);
    std::string type(reinterpret_cast<const char*>(bytes.data() + at + 4), 4);
    for (char& c : type)
      if (!std::isalpha(static_cast<unsigned char>(c))) c = '?';
    if (length > 0x7fffffffu || length > left - 12)
      return Fail(error, "corrupt PNG (chunk '" + type + "' claims " + std::to_string(length) + " bytes, " +
                             std::to_string(left - 12) + " are left)");
    at += 12 + length;
    if (type == "IEND") return true;
  }
}

#if BEDTIME_HAVE_ZLIB
// Our own pages and film frames (8-bit RGB or RGBA, not interlaced, nothing but header, data and
// ancillary chunks) are inflated row by row straight into the picture: only the previous row is kept, where
// stb would hold the whole inflated image and its output beside the picture. Anything else goes to stb.
class RowDecoder {
 public:
  RowDecoder(std::span<const uint8_t> bytes) : bytes_(bytes) {}
  ~RowDecoder() {
    if (open_) inflateEnd(&z_);
  }

  // False when the picture is not one of ours (or is corrupt): the caller then asks stb, which gives the reason.
  bool Decode(Image& out) {
    const uint8_t* ihdr = bytes_.data() + 16;
    const uint32_t w = BigEndian(ihdr), h = BigEndian(ihdr + 4);
    if (ihdr[8] != 8 || (ihdr[9] != 2 && ihdr[9] != 6) || ihdr[10] != 0 || ihdr[11] != 0 || ihdr[12] != 0) return false;
    const size_t channels = ihdr[9] == 6 ? 4 : 3;
    // Only chunks stb would ignore may sit beside the data; a transparency chunk or a palette is stb's to read.
    for (size_t at = 33;;) {
      const uint32_t length = BigEndian(bytes_.data() + at);
      const uint8_t* type = bytes_.data() + at + 4;
      if (std::equal(type, type + 4, "IEND")) break;
      const bool idat = std::equal(type, type + 4, "IDAT");
      if (!idat && ((type[0] & 0x20) == 0 || std::equal(type, type + 4, "tRNS"))) return false;
      at += 12 + static_cast<size_t>(length);
    }
    chunk_ = 33;
    if (inflateInit(&z_) != Z_OK) return false;
    open_ = true;
    const size_t rowBytes = w * channels;
    std::vector<uint8_t> cur(rowBytes + 1), prev(rowBytes + 1, 0);
    out = Image::Make(static_cast<int>(w), static_cast<int>(h));
    if (out.Empty()) return false;
    for (uint32_t y = 0; y < h; ++y) {
      if (!Inflate(cur.data(), cur.size())) return false;
      if (!Unfilter(cur[0], cur.data() + 1, prev.data() + 1, rowBytes, channels)) return false;
      uint32_t* row = out.Row(static_cast<int>(y));
      const uint8_t* src = cur.data() + 1;
      if (channels == 4) {
        for (uint32_t x = 0; x < w; ++x, src += 4) row[x] = Image::Premultiplied(src[0], src[1], src[2], src[3]);
      } else {
        for (uint32_t x = 0; x < w; ++x, src += 3) row[x] = Image::Pack(src[0], src[1], src[2], 255);
      }
      std::swap(cur, prev);
    }
    return true;
  }

 private:
  // Fills `n` bytes from the IDAT chunks in file order.
  bool Inflate(uint8_t* dst, size_t n) {
    z_.next_out = dst;
    z_.avail_out = static_cast<uInt>(n);
    while (z_.avail_out > 0) {
      if (z_.avail_in == 0 && !NextData()) return false;
      const int rc = inflate(&z_, Z_NO_FLUSH);
      if (rc == Z_STREAM_END) return z_.avail_out == 0;
      if (rc != Z_OK && rc != Z_BUF_ERROR) return false;
    }
    return true;
  }
  bool NextData() {
    while (true) {
      const uint32_t length = BigEndian(bytes_.data() + chunk_);
      const uint8_t* type = bytes_.data() + chunk_ + 4;
      if (std::equal(type, type + 4, "IEND")) return false;
      const size_t data = chunk_ + 8;
      chunk_ += 12 + static_cast<size_t>(length);
      if (length > 0 && std::equal(type, type + 4, "IDAT")) {
        z_.next_in = const_cast<Bytef*>(bytes_.data() + data);
        z_.avail_in = length;
        return true;
      }
    }
  }
  static bool Unfilter(uint8_t filter, uint8_t* row, const uint8_t* up, size_t n, size_t bpp) {
    switch (filter) {
      case 0: return true;
      case 1:
        for (size_t i = bpp; i < n; ++i) row[i] = static_cast<uint8_t>(row[i] + row[i - bpp]);
        return true;
      case 2:
        for (size_t i = 0; i < n; ++i) row[i] = static_cast<uint8_t>(row[i] + up[i]);
        return true;
      case 3:
        for (size_t i = 0; i < n; ++i)
          row[i] = static_cast<uint8_t>(row[i] + (((i >= bpp ? row[i - bpp] : 0) + up[i]) >> 1));
        return true;
      case 4:
        for (size_t i = 0; i < n; ++i) {
          const int a = i >= bpp ? row[i - bpp] : 0, b = up[i], c = i >= bpp ? up[i - bpp] : 0;
          const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
          row[i] = static_cast<uint8_t>(row[i] + (pa <= pb && pa <= pc ? a : pb <= pc ? b : c));
        }
        return true;
      default: return false;
    }
  }

  std::span<const uint8_t> bytes_;
  z_stream z_{};
  bool open_ = false;
  size_t chunk_ = 0;
};
#endif

}  // namespace

std::optional<PngHeader> ReadPngHeader(std::span<const uint8_t> bytes, std::string* error, PngLimits limits) {
  static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  // Signature, then the IHDR chunk: length 13, type, width, height.
  if (bytes.size() < 8 || !std::equal(kSignature, kSignature + 8, bytes.begin())) {
    Fail(error, "not a PNG file");
    return std::nullopt;
  }
  if (bytes.size() < 24 || BigEndian(bytes.data() + 8) != 13 ||
      !std::equal(bytes.begin() + 12, bytes.begin() + 16, "IHDR")) {
    Fail(error, "PNG without its header (truncated?)");
    return std::nullopt;
  }
  const uint32_t w = BigEndian(bytes.data() + 16), h = BigEndian(bytes.data() + 20);
  // Limits on what a picture may cost belong here, before a single pixel is decoded.
  if (w == 0 || h == 0 || w > kMaxSide || h > kMaxSide) {
    Fail(error, "PNG of " + std::to_string(w) + "x" + std::to_string(h) + " px refused (sides from 1 to " +
                    std::to_string(kMaxSide) + ")");
    return std::nullopt;
  }
  if (w > static_cast<uint32_t>(limits.maxWidth) || h > static_cast<uint32_t>(limits.maxHeight)) {
    Fail(error, "PNG of " + std::to_string(w) + "x" + std::to_string(h) + " px refused (at most " +
                    std::to_string(limits.maxWidth) + "x" + std::to_string(limits.maxHeight) + " here)");
    return std::nullopt;
  }
  if (static_cast<int64_t>(w) * h > PngLimits::kMaxPixels) {
    Fail(error, "PNG of " + std::to_string(w) + "x" + std::to_string(h) + " px refused (more than " +
                    std::to_string(PngLimits::kMaxPixels) + " px)");
    return std::nullopt;
  }
  return PngHeader{static_cast<int>(w), static_cast<int>(h)};
}

std::optional<Image> DecodePng(std::span<const uint8_t> bytes, std::string* error, PngLimits limits) {
  auto header = ReadPngHeader(bytes, error, limits);
  if (!header || !ChunksFit(bytes, error)) return std::nullopt;
  if (bytes.size() > static_cast<size_t>(INT32_MAX)) {
    Fail(error, "PNG file too large");
    return std::nullopt;
  }
#if BEDTIME_HAVE_ZLIB
  {
    Image im;
    if (RowDecoder(bytes).Decode(im)) return im;
  }
#endif
  int w = 0, h = 0, channels = 0;
  std::unique_ptr<stbi_uc, void (*)(void*)> data(
      stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()), &w, &h, &channels, 4), stbi_image_free);
  if (!data) {
    // stb does not always leave a reason (this one came from the fuzzer).
    const char* why = stbi_failure_reason();
    Fail(error, std::string("corrupt PNG (") + (why ? why : "cannot be decoded") + ")");
    return std::nullopt;
  }
  if (w != header->width || h != header->height) {
    Fail(error, "corrupt PNG (decoded size differs from its header)");
    return std::nullopt;
  }
  Image im = Image::Make(w, h);
  const uint8_t* src = data.get();
  for (int y = 0; y < h; ++y) {
    uint32_t* row = im.Row(y);
    for (int x = 0; x < w; ++x, src += 4) row[x] = Image::Premultiplied(src[0], src[1], src[2], src[3]);
  }
  return im;
}

std::optional<Image> LoadPng(const std::filesystem::path& file, std::string* error, PngLimits limits) {
  // The header first: a refused picture is never read whole.
  if (!ReadPngHeaderOf(file, error, limits)) return std::nullopt;
  std::error_code ec;
  if (const auto size = std::filesystem::file_size(file, ec); !ec && size > kMaxFileBytes) {
    Fail(error, file.string() + ": PNG file too large (" + std::to_string(size >> 20) + " MB)");
    return std::nullopt;
  }
  auto bytes = ReadFile(file, 0, error);
  if (!bytes) return std::nullopt;
  std::string why;
  auto im = DecodePng(*bytes, &why, limits);
  if (!im) Fail(error, file.string() + ": " + why);
  return im;
}

std::optional<PngHeader> ReadPngHeaderOf(const std::filesystem::path& file, std::string* error, PngLimits limits) {
  auto bytes = ReadFile(file, 24, error);
  if (!bytes) return std::nullopt;
  std::string why;
  auto header = ReadPngHeader(*bytes, &why, limits);
  if (!header) Fail(error, file.string() + ": " + why);
  return header;
}

namespace {

#if BEDTIME_HAVE_ZLIB
// A straight-alpha copy of one pixel, as PNG stores it.
inline uint32_t StraightPixel(uint32_t p) {
  const uint32_t a = Image::A(p);
  if (a == 255 || a == 0) return a == 0 ? 0u : p;
  auto un = [a](uint32_t c) { return c >= a ? 255u : (c * 255 + a / 2) / a; };
  return Image::Pack(un(Image::R(p)), un(Image::G(p)), un(Image::B(p)), a);
}

// Row by row through zlib: the only buffers are one filtered row and one chunk of output, so a screenshot
// costs no copy of the frame.
class PngStream {
 public:
  explicit PngStream(std::FILE* f) : f_(f) {}
  ~PngStream() {
    if (open_) deflateEnd(&z_);
  }
  bool Write(const Image& im) {
    static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (std::fwrite(kSignature, 1, 8, f_) != 8) return false;
    uint8_t ihdr[13] = {};
    Be(ihdr, static_cast<uint32_t>(im.width));
    Be(ihdr + 4, static_cast<uint32_t>(im.height));
    ihdr[8] = 8;  // bits per channel
    ihdr[9] = 6;  // RGBA
    if (!Chunk("IHDR", ihdr, sizeof ihdr)) return false;
    if (deflateInit(&z_, 6) != Z_OK) return false;
    open_ = true;
    std::vector<uint8_t> row(static_cast<size_t>(im.width) * 4 + 1);
    out_.resize(1 << 16);
    for (int y = 0; y < im.height; ++y) {
      // Filter "sub": each byte less the same channel of the pixel to its left.
      row[0] = 1;
      const uint32_t* src = im.Row(y);
      uint32_t left = 0;
      for (int x = 0; x < im.width; ++x) {
        const uint32_t p = StraightPixel(src[x]);
        for (int c = 0; c < 4; ++c)
          row[1 + 4 * static_cast<size_t>(x) + c] = static_cast<uint8_t>(((p >> (8 * c)) - (left >> (8 * c))) & 0xffu);
        left = p;
      }
      if (!Deflate(row.data(), row.size(), Z_NO_FLUSH)) return false;
    }
    if (!Deflate(nullptr, 0, Z_FINISH)) return false;
    return Chunk("IEND", nullptr, 0);
  }

 private:
  static void Be(uint8_t* p, uint32_t v) {
    for (int k = 0; k < 4; ++k) p[k] = static_cast<uint8_t>(v >> (24 - 8 * k));
  }
  bool Chunk(const char* type, const uint8_t* data, size_t n) {
    uint8_t head[8];
    Be(head, static_cast<uint32_t>(n));
    std::memcpy(head + 4, type, 4);
    uLong crc = crc32(0, head + 4, 4);
    if (n) crc = crc32(crc, data, static_cast<uInt>(n));
    uint8_t tail[4];
    Be(tail, static_cast<uint32_t>(crc));
    return std::fwrite(head, 1, 8, f_) == 8 && (n == 0 || std::fwrite(data, 1, n, f_) == n) &&
           std::fwrite(tail, 1, 4, f_) == 4;
  }
  bool Deflate(const uint8_t* data, size_t n, int flush) {
    z_.next_in = const_cast<Bytef*>(data);
    z_.avail_in = static_cast<uInt>(n);
    for (;;) {
      z_.next_out = out_.data() + used_;
      z_.avail_out = static_cast<uInt>(out_.size() - used_);
      const int rc = deflate(&z_, flush);
      if (rc == Z_STREAM_ERROR) return false;
      used_ = out_.size() - z_.avail_out;
      if (used_ == out_.size() || (flush == Z_FINISH && used_ > 0)) {
        if (!Chunk("IDAT", out_.data(), used_)) return false;
        used_ = 0;
      }
      if (flush == Z_FINISH ? rc == Z_STREAM_END : (z_.avail_in == 0 && z_.avail_out != 0)) return true;
    }
  }
  std::FILE* f_;
  z_stream z_{};
  bool open_ = false;
  std::vector<uint8_t> out_;
  size_t used_ = 0;
};
#endif

}  // namespace

bool WritePng(const Image& image, const std::filesystem::path& file, std::string* error) {
  if (image.Empty()) return Fail(error, file.string() + ": nothing to write (empty picture)");
  std::FILE* f = std::fopen(file.string().c_str(), "wb");
  if (!f) return Fail(error, file.string() + ": cannot be created");
#if BEDTIME_HAVE_ZLIB
  bool ok = PngStream(f).Write(image);
#else
  // Without zlib, stb's writer; it wants straight pixels, so only a picture with see-through pixels is copied.
  const Image* source = &image;
  Image straight;
  bool opaque = true;
  for (int y = 0; y < image.height && opaque; ++y)
    for (int x = 0; x < image.width; ++x)
      if (Image::A(image.Row(y)[x]) != 255) {
        opaque = false;
        break;
      }
  if (!opaque) {
    straight = image.Straight();
    source = &straight;
  }
  struct Sink {
    std::FILE* f;
    bool ok = true;
  } sink{f};
  const int rc = stbi_write_png_to_func(
      [](void* ctx, void* data, int size) {
        auto* s = static_cast<Sink*>(ctx);
        if (s->ok && std::fwrite(data, 1, static_cast<size_t>(size), s->f) != static_cast<size_t>(size)) s->ok = false;
      },
      &sink, source->width, source->height, 4, source->pixels.data(), source->stride);
  bool ok = rc && sink.ok;
#endif
  const bool closed = std::fclose(f) == 0;
  if (!ok || !closed) {
    std::error_code ec;
    std::filesystem::remove(file, ec);
    return Fail(error, file.string() + ": cannot be written");
  }
  return true;
}

}  // namespace bt
