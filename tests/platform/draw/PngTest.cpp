/*
 * Checks writing and reading PNG files at three levels: the picture buffer, the codec, and the
 * film clips and atlases that load pages through it. Good bytes come from the project's own writer
 * by way of SampleBytes, or from EncodePng, which can produce layouts chosen by the test. Tests
 * then decode them and compare pixels, or damage them at fixed offsets and expect a reason instead
 * of a picture. Pixels in memory are premultiplied while those in the file are not, which decides
 * where a comparison can be exact.
 */
#include <gtest/gtest.h>

#include <climits>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>

#include "platform/draw/DrawFixture.h"
#include "platform/draw/Png.h"
#include "platform/draw/SpriteAtlas.h"
#include "platform/draw/SpriteRenderer.h"
#include "platform/video/FilmClip.h"

#include <zlib.h>

namespace bt::test {
namespace {

using Bytes = std::vector<uint8_t>;

// A file that cannot be opened gives an empty result, not an error.
Bytes ReadAll(const std::filesystem::path& f) {
  std::ifstream in(f, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The temporary stream is closed at the end of the statement, so the file is complete when the
// function returns.
void WriteAll(const std::filesystem::path& f, const Bytes& b) {
  std::ofstream(f, std::ios::binary)
      .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

// A 16x16 page with structure for the compressor: a gradient, a see-through band and a clear corner.
Image Sample() {
  Image im = Image::Make(16, 16);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x)
      im.Row(y)[x] = Image::Pack(static_cast<uint32_t>(x * 16), static_cast<uint32_t>(y * 16), 200, 255);
  // Rows 8 and 9 hold the band. Premultiplied by alpha 100, the colour 255, 128, 0 is stored as
  // 100, 50, 0.
  im.Fill(0, 8, 16, 2, Image::Premultiplied(255, 128, 0, 100));
  im.Fill(12, 12, 4, 4, 0);
  return im;
}

// Tests edit these bytes by offset: the signature takes 0 to 7, the header chunk's length starts
// at 8, width at 16, height at 20, and the next chunk begins at 33.
Bytes SampleBytes(const std::filesystem::path& dir) {
  const auto f = dir / "sample.png";
  EXPECT_TRUE(WritePng(Sample(), f, nullptr));
  return ReadAll(f);
}

// A picture whose bytes cannot be counted comes out empty, never as a short buffer that its rows run past: on a
// 32-bit processor 32768x32768 is 2^32 bytes, which a size_t holds as 0.
TEST(Image, SizesWhoseBytesCannotBeCountedGiveAnEmptyPicture) {
  // The last two rows depend on the width of size_t: 32768 x 16384 x 4 is 2^31 bytes, one more
  // than a 32-bit ptrdiff_t can hold. The row of 2^29 pixels is refused everywhere, as its 2^31
  // bytes do not fit an int stride.
  const bool narrow = sizeof(size_t) == 4;
  const struct {
    const char* what;
    int w, h;
    bool empty;
  } rows[] = {
      {"small", 3, 2, false},
      {"no width", 0, 5, true},
      {"negative height", 5, -1, true},
      {"a row past an int", 1 << 29, 1, true},
      {"the widest", INT_MAX, 2, true},
      {"4 GB", 32768, 32768, narrow},
      {"2 GB, past a 32-bit ptrdiff_t", 32768, 16384, narrow},
  };
  for (const auto& r : rows) {
    // With a 64-bit size_t the two big rows are valid sizes and would really take gigabytes. Rows
    // expected to be empty are still run, whatever their sides.
    if (!r.empty && (static_cast<uint64_t>(r.w) * r.h > (1u << 20))) continue;  // not allocated here for real
    const Image im = Image::Make(r.w, r.h);
    EXPECT_EQ(im.Empty(), r.empty) << r.what;
    // Sides and bytes agree either way.
    EXPECT_EQ(im.pixels.size(), static_cast<size_t>(im.stride) * static_cast<size_t>(im.height)) << r.what;
    if (im.Empty()) {
      EXPECT_EQ(im.width * im.height, 0) << r.what;
    }
  }
}

TEST(Png, WritesAndDecodesPremultipliedPixelsFromAStridedPicture) {
  TestEngine t;
  Image im = Sample();
  // The same pixels with padding after each row: the writer must honour the stride.
  Image padded;
  padded.width = im.width;
  padded.height = im.height;
  // 16 pixels take 64 bytes and the padding 12 more, so rows start 76 bytes apart. The filler is
  // not zero, so a writer that ran on into it would give visibly wrong pixels.
  padded.stride = im.width * 4 + 12;
  padded.pixels.assign(static_cast<size_t>(padded.stride) * im.height, 0xab);
  for (int y = 0; y < im.height; ++y) std::copy(im.Row(y), im.Row(y) + im.width, padded.Row(y));
  std::string error;
  ASSERT_TRUE(WritePng(padded, t.dir / "p.png", &error)) << error;
  const auto back = LoadPng(t.dir / "p.png", &error);
  ASSERT_TRUE(back) << error;
  ASSERT_EQ(back->width, 16);
  ASSERT_EQ(back->height, 16);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      const uint32_t a = im.At(x, y), b = back->At(x, y);
      // The file holds colours not multiplied by alpha, so writing divides by alpha and reading
      // multiplies again. Rounding in the see-through band can cost one step; with alpha 255 there
      // is nothing to round.
      for (auto ch : {Image::R, Image::G, Image::B, Image::A})
        ASSERT_NEAR(static_cast<int>(ch(a)), static_cast<int>(ch(b)), 1) << x << "," << y;
    }
  EXPECT_EQ(back->At(3, 3), im.At(3, 3)) << "opaque pixels come back exactly";
  EXPECT_EQ(back->At(13, 13), 0u) << "clear stays clear";
  EXPECT_FALSE(WritePng(im, t.dir / "no-such-dir" / "x.png", &error));
  EXPECT_NE(error.find("no-such-dir/x.png: cannot be created"), std::string::npos) << error;
}

// Each row: what is done to a good file, and the reason given. Header faults are found before decoding.
// A PNG as other tools write it: colour type 2 (RGB) or 6 (RGBA), every row with its own filter, the data
// split over several IDAT chunks and any extra chunks before the data.
Bytes EncodePng(int w, int h, int colourType, const std::vector<uint8_t>& raw, const std::vector<int>& filters,
                size_t idatBytes, const std::vector<std::pair<std::string, Bytes>>& extra = {}, int bitDepth = 8) {
  // The bytes per pixel are also the distance to the left neighbour in the filters. The bit depth
  // goes into the header only: the data is laid out as 8-bit samples whatever it says.
  const size_t ch = colourType == 6 ? 4 : colourType == 2 ? 3 : 1, rowBytes = static_cast<size_t>(w) * ch;
  Bytes filtered;
  for (int y = 0; y < h; ++y) {
    // The list repeats down the rows and must not be empty: {4, 3} gives 4, 3, 4, 3 and so on.
    const int f = filters[static_cast<size_t>(y) % filters.size()];
    filtered.push_back(static_cast<uint8_t>(f));
    const uint8_t* cur = raw.data() + static_cast<size_t>(y) * rowBytes;
    // Neighbours are taken from the raw rows, not the filtered ones, because a decoder has
    // restored them by the time it needs them.
    const uint8_t* up = y ? cur - rowBytes : nullptr;
    for (size_t i = 0; i < rowBytes; ++i) {
      // Left, above and above left. A neighbour outside the picture counts as 0, which is what the
      // first row and first column rely on.
      const int a = i >= ch ? cur[i - ch] : 0, b = up ? up[i] : 0, c = up && i >= ch ? up[i - ch] : 0;
      // Paeth picks the neighbour nearest to a + b - c, with ties going to a, then b. For a = 10,
      // b = 20, c = 15 the estimate is 15, the distances are 5, 5 and 0, and c is chosen.
      const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
      // A number above 4 is written as the row's filter byte but predicted as Paeth, which lets a
      // test make a row with a filter that does not exist.
      const int pred = f == 0   ? 0
                       : f == 1 ? a
                       : f == 2 ? b
                       : f == 3 ? (a + b) / 2
                                : (pa <= pb && pa <= pc ? a
                                   : pb <= pc           ? b
                                                        : c);
      // The difference wraps modulo 256: a value of 5 predicted as 10 is stored as 251.
      filtered.push_back(static_cast<uint8_t>(cur[i] - pred));
    }
  }
  // The size goes in as the room available and comes back as the bytes used, hence the resize
  // afterwards.
  uLongf size = compressBound(static_cast<uLong>(filtered.size()));
  Bytes z(size);
  EXPECT_EQ(compress(z.data(), &size, filtered.data(), static_cast<uLong>(filtered.size())), Z_OK);
  z.resize(size);
  Bytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  auto be = [&](uint32_t v) {
    for (int k = 0; k < 4; ++k) out.push_back(static_cast<uint8_t>(v >> (24 - 8 * k)));
  };
  auto chunk = [&](const std::string& type, const uint8_t* data, size_t n) {
    be(static_cast<uint32_t>(n));
    // An index, not a pointer, since the inserts may move the buffer. The checksum starts here: it
    // covers the type and the data but not the length, hence n + 4 bytes.
    const size_t at = out.size();
    out.insert(out.end(), type.begin(), type.end());
    out.insert(out.end(), data, data + n);
    be(static_cast<uint32_t>(crc32(0, out.data() + at, static_cast<uInt>(n + 4))));
  };
  Bytes ihdr;
  for (uint32_t v : {static_cast<uint32_t>(w), static_cast<uint32_t>(h)})
    for (int k = 0; k < 4; ++k) ihdr.push_back(static_cast<uint8_t>(v >> (24 - 8 * k)));
  for (int v : {bitDepth, colourType, 0, 0, 0}) ihdr.push_back(static_cast<uint8_t>(v));
  chunk("IHDR", ihdr.data(), ihdr.size());
  for (auto& [type, data] : extra) chunk(type, data.data(), data.size());
  // The last chunk takes what is left. A chunk size of 0 would never advance.
  for (size_t at = 0; at < z.size(); at += idatBytes) chunk("IDAT", z.data() + at, std::min(idatBytes, z.size() - at));
  chunk("IEND", nullptr, 0);
  return out;
}

TEST(Png, DecodesEveryFilterAndLayoutToPremultipliedPixels) {
  const int w = 13, h = 11;  // odd sides: the filters' left edge and the last column
  std::mt19937 rng(7);
  struct Case {
    const char* name;
    int colourType;
    std::vector<int> filters;
    size_t idatBytes;
    std::vector<std::pair<std::string, Bytes>> extra;
  };
  const std::vector<Case> cases = {
      {"RGBA, each filter in turn", 6, {0, 1, 2, 3, 4}, 1 << 20, {}},
      {"RGBA, paeth and average only, data in 7-byte chunks", 6, {4, 3}, 7, {}},
      {"RGB, each filter in turn", 2, {4, 3, 2, 1, 0}, 1 << 20, {}},
      {"RGB with a gamma chunk, one-byte chunks", 2, {2, 4}, 1, {{"gAMA", {0, 0, 0xb1, 0x8f}}}},
      // The colour 10,20,30 is see-through: not for the fast rows, stb reads it.
      {"RGB with a transparent colour", 2, {1}, 64, {{"tRNS", {0, 10, 0, 20, 0, 30}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const size_t ch = c.colourType == 6 ? 4 : 3;
    std::vector<uint8_t> raw(static_cast<size_t>(w) * h * ch);
    for (auto& b : raw) b = static_cast<uint8_t>(rng());
    // Steps of 16 bytes reach the alpha of every fourth pixel. The values alternate: 0 at byte 3,
    // 255 at 19, 0 at 35.
    if (ch == 4)
      for (size_t i = 3; i < raw.size(); i += 16)
        raw[i] = i % 32 == 3 ? 0 : 255;  // clear and opaque pixels among the rest
    // Random bytes would hardly ever hit the transparent colour, so the first pixel is set to it.
    // The chunk holds each sample in two bytes, hence the zeros between 10, 20 and 30.
    if (!c.extra.empty() && c.extra[0].first == "tRNS") raw[0] = 10, raw[1] = 20, raw[2] = 30;
    std::string error;
    auto im = DecodePng(EncodePng(w, h, c.colourType, raw, c.filters, c.idatBytes, c.extra), &error);
    ASSERT_TRUE(im) << error;
    ASSERT_EQ(im->width, w);
    ASSERT_EQ(im->height, h);
    int wrong = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const uint8_t* p = raw.data() + (static_cast<size_t>(y) * w + x) * ch;
        uint32_t a = ch == 4 ? p[3] : 255;
        if (c.colourType == 2 && p[0] == 10 && p[1] == 20 && p[2] == 30 && !c.extra.empty() &&
            c.extra[0].first == "tRNS")
          a = 0;
        // In an RGB picture alpha 0 can only come from the transparent colour, and such a pixel
        // must be entirely zero.
        const uint32_t want = a == 0 && ch == 3 ? 0 : Image::Premultiplied(p[0], p[1], p[2], a);
        // The comparison is exact, as the raw values are premultiplied just once. Only the first
        // three wrong pixels are printed; the count below still covers them all.
        if (im->At(x, y) != want && ++wrong <= 3)
          ADD_FAILURE() << "pixel " << x << "," << y << ": " << std::hex << im->At(x, y) << " not " << want;
      }
    EXPECT_EQ(wrong, 0);
  }
}

TEST(Png, CorruptDataInOurOwnLayoutGivesStbsReason) {
  std::vector<uint8_t> raw(8 * 4 * 4, 200);
  Bytes png = EncodePng(8, 4, 6, raw, {5}, 1 << 20);  // filter 5 does not exist
  std::string error;
  EXPECT_FALSE(DecodePng(png, &error));
  EXPECT_NE(error.find("corrupt PNG"), std::string::npos) << error;
  Bytes cut = EncodePng(8, 4, 6, raw, {0}, 1 << 20);
  // The data of the first chunk after the header starts at 33 + 8 = 41, and its length is in bytes
  // 33 to 36. Lowering the length by 4 keeps the following chunk where a reader looks for it, so
  // the damage stays within the compressed data.
  cut.erase(cut.begin() + 41, cut.begin() + 45);  // four bytes less deflate data, the chunk length mended
  const uint32_t n = (static_cast<uint32_t>(cut[33]) << 24 | cut[34] << 16 | cut[35] << 8 | cut[36]) - 4;
  for (int k = 0; k < 4; ++k) cut[33 + k] = static_cast<uint8_t>(n >> (24 - 8 * k));
  EXPECT_FALSE(DecodePng(cut, &error));
  EXPECT_NE(error.find("corrupt PNG"), std::string::npos) << error;
}

TEST(Png, BadBytesGiveTheReasonAndNoPicture) {
  TestEngine t;
  const Bytes good = SampleBytes(t.dir);
  // Overwrites four bytes in place, high byte first, so the file keeps its length and the other
  // offsets stay valid.
  auto be = [](Bytes& b, size_t at, uint32_t v) {
    for (int k = 0; k < 4; ++k) b[at + k] = static_cast<uint8_t>(v >> (24 - 8 * k));
  };
  // headerOk is what ReadPngHeader alone must say. The last two rows keep the whole header, which
  // ends at byte 33, so only decoding can find their fault.
  const struct {
    const char* name;
    std::function<void(Bytes&)> mutate;
    bool headerOk;
    const char* reason;
  } rows[] = {
      {"empty", [](Bytes& b) { b.clear(); }, false, "not a PNG file"},
      {"another format", [](Bytes& b) { b[1] = 'G'; }, false, "not a PNG file"},
      {"signature only", [](Bytes& b) { b.resize(8); }, false, "PNG without its header"},
      {"header chunk of the wrong length", [&](Bytes& b) { be(b, 8, 12); }, false, "PNG without its header"},
      {"zero width", [&](Bytes& b) { be(b, 16, 0); }, false, "PNG of 0x16 px refused"},
      {"oversized", [&](Bytes& b) { be(b, 20, 40000); }, false, "PNG of 16x40000 px refused"},
      // 4 GB decoded: sides in range, but the bytes would wrap a 32-bit size to nothing.
      {"sides allowed, area not",
       [&](Bytes& b) {
         // Each side passes by itself, but the area is 2^30 px, sixteen times the limit of 2^26.
         be(b, 16, 32768);
         be(b, 20, 32768);
       },
       false, "PNG of 32768x32768 px refused (more than 67108864 px)"},
      {"cut after the header", [](Bytes& b) { b.resize(40); }, true, "corrupt PNG"},
      {"pixels cut short", [](Bytes& b) { b.resize(b.size() - 30); }, true, "corrupt PNG"},
  };
  for (const auto& row : rows) {
    Bytes b = good;
    row.mutate(b);
    std::string error;
    EXPECT_EQ(ReadPngHeader(b, nullptr).has_value(), row.headerOk) << row.name;
    EXPECT_FALSE(DecodePng(b, &error)) << row.name;
    EXPECT_NE(error.find(row.reason), std::string::npos) << row.name << " gave: " << error;
  }
  const auto header = ReadPngHeader(good, nullptr);
  ASSERT_TRUE(header);
  EXPECT_EQ(header->width, 16);
}

TEST(Png, ABrokenFilmFrameIsLoggedOnceWithItsFile) {
  TestEngine t;
  const auto dir = t.dir / "film";
  std::filesystem::create_directories(dir);
  const Bytes good = SampleBytes(t.dir);
  WriteAll(dir / "0.png", good);
  // 60 bytes keep the header whole, so the frame is refused for its data and not for its size.
  WriteAll(dir / "1.png", Bytes(good.begin(), good.begin() + 60));
  std::ofstream(dir / "film.json") << R"({"fps": 12, "width": 16, "height": 16, "frames": ["0.png", "1.png"]})";
  std::string error;
  auto film = FilmClip::Load(dir / "film.json", &error);
  // The clip loads although its second frame is broken; the fault appears when that frame is asked
  // for.
  ASSERT_NE(film, nullptr) << error;
  ASSERT_NE(film->FrameSprite(0), nullptr);
  EXPECT_EQ(film->FrameSprite(0)->picture->At(3, 3), Sample().At(3, 3));
  EXPECT_EQ(film->FrameSprite(1), nullptr);
  // Asked again on purpose: the answer is still null, but the log must not gain a second line.
  EXPECT_EQ(film->FrameSprite(1), nullptr);
  int lines = 0;
  for (auto& l : t.log) lines += l.find((dir / "1.png").string() + ": corrupt PNG") != std::string::npos;
  EXPECT_EQ(lines, 1);
}

// What a page or a frame may cost is decided from its header and its chunk lengths, before any pixel is
// decoded: each row is refused with one line naming the file, and nothing is decoded.
TEST(Png, PagesAndFramesAreRefusedBeforeDecoding) {
  TestEngine t;
  const Bytes good = SampleBytes(t.dir);
  // Changes the sides in the header and nothing else, so the pixel data is still that of a 16x16
  // picture. 8192x4096 is 2^25 px, below the general limit of 2^26, so its refusal must come from
  // the tighter limit for pages.
  auto sized = [&](uint32_t w, uint32_t h) {
    Bytes b = good;
    for (int k = 0; k < 4; ++k)
      b[16 + k] = static_cast<uint8_t>(w >> (24 - 8 * k)), b[20 + k] = static_cast<uint8_t>(h >> (24 - 8 * k));
    return b;
  };
  // A chunk after the header that claims 2 GB, in a file of a few hundred bytes.
  Bytes lying = good;
  // The first four bytes are the length 0x7fffffff, which is the 2147483647 in the expected
  // message. It goes in at 33, directly behind the header chunk.
  const uint8_t chunk[] = {0x7f, 0xff, 0xff, 0xff, 'b', 'K', 'G', 'D', 0, 0, 0, 0, 0, 0};
  lying.insert(lying.begin() + 33, std::begin(chunk), std::end(chunk));
  const std::string svg = R"(<svg xmlns="http://www.w3.org/2000/svg" width="30000" height="30000"/>)";
  const Bytes xcf = {'g', 'i', 'm', 'p', ' ',  'x', 'c', 'f', ' ',  'v', '0', '1',
                     '1', 0,   0,   0,   0x40, 0,   0,   0,   0x40, 0,   0,   0};
  const struct {
    const char* what;
    Bytes bytes;
    bool frame;  // a film frame (film of 16x16) or an atlas page
    const char* reason;
  } rows[] = {
      {"page larger than any we build", sized(8192, 4096), false,
       "PNG of 8192x4096 px refused (at most 4096x4096 here)"},
      {"page of another format", xcf, false, "not a PNG file"},
      {"page with a lying chunk", lying, false, "corrupt PNG (chunk 'bKGD' claims 2147483647 bytes"},
      {"frame larger than its film", sized(16384, 16384), true, "PNG of 16384x16384 px refused (at most 16x16 here)"},
      {"frame that is a drawing", Bytes(svg.begin(), svg.end()), true, "not a PNG file"},
      {"frame with a lying chunk", lying, true, "corrupt PNG (chunk 'bKGD' claims 2147483647 bytes"},
  };
  int n = 0;
  for (const auto& r : rows) {
    // A directory for each case gives each its own path to look for in the log.
    const auto dir = t.dir / ("case" + std::to_string(n++));
    std::filesystem::create_directories(dir);
    WriteAll(dir / "000.png", r.bytes);
    // Cleared so that the count below covers this case alone.
    t.log.clear();
    std::string error;
    if (r.frame) {
      std::ofstream(dir / "film.json") << R"({"fps": 12, "width": 16, "height": 16, "frames": ["000.png"]})";
      auto film = FilmClip::Load(dir / "film.json", &error);
      ASSERT_NE(film, nullptr) << error;
      EXPECT_EQ(film->FrameSprite(0), nullptr) << r.what;
      EXPECT_EQ(film->FrameSprite(0), nullptr) << r.what;
    } else {
      std::ofstream(dir / "atlas.json") << R"({"page": "000.png", "sprites": {"a": {"x": 0, "y": 0, "w": 1, "h": 1}}})";
      // An atlas may be refused while loading or when its page is first asked for. Loading hands
      // its reason back as a string, so it is added to the log here and both ways are checked
      // alike.
      if (auto atlas = SpriteAtlas::Load(dir / "atlas.json", &error)) {
        EXPECT_EQ(atlas->Page(), nullptr) << r.what;
        EXPECT_EQ(atlas->Page(), nullptr) << r.what;
      } else {
        t.log.push_back(error);
      }
    }
    // Stops the test unless there is exactly one line, as the checks below read the first entry.
    // Asking twice above makes a repeated message show up here.
    ASSERT_EQ(t.log.size(), 1u) << r.what;
    // A refused frame is reported under its own file, a refused page under the atlas manifest.
    EXPECT_NE(t.log[0].find((dir / (r.frame ? "000.png" : "atlas.json")).string() + ": "), std::string::npos)
        << t.log[0];
    EXPECT_NE(t.log[0].find(r.reason), std::string::npos) << r.what << " gave: " << t.log[0];
  }
}

// Mutated pages: the decoder never crashes (ASan watches), and what it accepts is a sound picture. Every
// few rounds the page goes through an atlas and a software frame too.
TEST(Png, SurvivesMutatedPages) {
  DrawScene s;
  const Bytes seed = ReadAll(s.t.dir / "res/Atlas/test.png");
  const std::string manifest = R"({"page": "m.png", "sprites": {"m": {"x": 0, "y": 0, "w": 16, "h": 16, "ppu": 16}}})";
  std::filesystem::create_directories(s.t.dir / "res/Fuzz");
  SceneObject* o = s.t->CreateObject("m");
  auto* r = o->AddComponent<SpriteRenderer>();
  // The fixed seed makes every run try the same mutations, so a failing round can be repeated.
  std::mt19937 rng(11);
  int decoded = 0;
  for (int i = 0; i < 3000; ++i) {
    Bytes b = seed;
    const int edits = 1 + static_cast<int>(rng() % 4);
    for (int k = 0; k < edits; ++k) {
      // The remainder needs at least one byte, which is why cutting the file below keeps one.
      const size_t pos = rng() % b.size();
      switch (rng() % 4) {
        case 0: b[pos] = static_cast<uint8_t>(rng()); break;
        case 1: b[pos] ^= static_cast<uint8_t>(1u << (rng() % 8)); break;
        case 2: b.resize(std::max<size_t>(pos, 1)); break;
        default: b.insert(b.begin() + static_cast<std::ptrdiff_t>(pos), static_cast<uint8_t>(rng())); break;
      }
    }
    std::string error;
    if (auto im = DecodePng(b, &error)) {
      ++decoded;
      // A mutation may change the sides and still decode, so the picture is held against the
      // mutated header, not the original size.
      const auto header = ReadPngHeader(b, nullptr);
      ASSERT_TRUE(header);
      ASSERT_EQ(im->width, header->width);
      ASSERT_EQ(im->pixels.size(), static_cast<size_t>(im->stride) * im->height);
    } else {
      ASSERT_FALSE(error.empty());
    }
    if (i % 50 == 0) {
      // Each of the 60 rounds that draw gets a new directory, so the sprite is looked up under a
      // path not used before.
      const auto dir = s.t.dir / "res/Fuzz" / std::to_string(i);
      std::filesystem::create_directories(dir);
      WriteAll(dir / "m.png", b);
      std::ofstream(dir / "m.json") << manifest;
      // Counted before the lookup, because loading the atlas may already log the refusal.
      const size_t before = s.t.log.size();
      r->sprite = FindSprite("Fuzz/" + std::to_string(i) + "/m#m");
      s.At(32, 32);
      // The second draw shows that a page that failed to decode is not reported again.
      s.At(32, 32);
      // Refused at load, or decoded at the first draw: at most one line, and it names the page's atlas.
      ASSERT_LE(s.t.log.size() - before, 1u);
      if (s.t.log.size() > before) { EXPECT_NE(s.t.log.back().find("m.json"), std::string::npos) << s.t.log.back(); }
    }
  }
  // Without this the test could pass with every page refused and the picture checks never run.
  EXPECT_GT(decoded, 0) << "some mutations leave a valid picture";
}

}  // namespace
}  // namespace bt::test
