/*
 * Builds WAV files byte by byte and takes Ogg files from the fixture helpers, then feeds them
 * whole, cut short or damaged to AudioClip and checks the clip or the error text that comes back.
 * On the WAV side a WavShape goes through MakeWav, and tests spoil the finished bytes with the
 * patch helpers, so header and contents can disagree. On the Ogg side an edit must be followed by
 * a checksum repair whenever the test wants to get past the checksum check. Tests share no state;
 * those that need real files write them under the temp directory and delete them.
 */
#include "platform/audio/AudioClip.h"

#include <gtest/gtest.h>

#include "support/OggFixture.h"
#include "support/LogCapture.h"
#include "platform/audio/Mixer.h"
#include "platform/engine/Resources.h"

#include <cmath>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace bt {
namespace {

using Bytes = std::vector<uint8_t>;

// Appends the low n bytes of v, lowest first, as WAV fields are stored. Put(b, 44100, 4) appends
// 44 AC 00 00 in hex, since 44100 is 0xAC44.
void Put(Bytes& b, uint32_t v, int n) {
  for (int i = 0; i < n; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
// Copies exactly four characters and no terminator, so an id must have at least four; that is why
// "fmt " carries a trailing space.
void PutId(Bytes& b, const char* id) { b.insert(b.end(), id, id + 4); }

// One sample in the file's own encoding.
void PutSample(Bytes& b, uint16_t tag, int bits, float v) {
  // A float sample is stored as its raw bits, with no scaling or clamping, so NaN and infinities
  // reach the file unchanged. Four bytes are written whatever bits says; a shape with tag 3 needs
  // bits = 32 for its header to agree.
  if (tag == 3) {
    uint32_t u;
    std::memcpy(&u, &v, 4);
    Put(b, u, 4);
    return;
  }
  // Full scale is 2^(bits-1), which is 32768 for 16 bits: 0.5 becomes 16384 and -1.0 becomes
  // -32768. A value of 1.0 would give 32768, one more than fits, so the next step lowers it to
  // 32767.
  const double full = std::ldexp(1.0, bits - 1);
  long long s = std::llround(v * full);
  if (s >= full) s = static_cast<long long>(full) - 1;
  // 8-bit samples are stored unsigned around 128, unlike the wider ones: -0.5 becomes -64, then
  // 64.
  if (bits == 8) s += 128;
  // The cast wraps a negative value modulo 2^32, and keeping the low bytes leaves its two's
  // complement form. At 24 bits, -0.25 is -2097152 and is written as 00 00 E0.
  Put(b, static_cast<uint32_t>(s), bits / 8);
}

// The defaults give 16-bit mono PCM. Several tests fill this by position, so moving or inserting a
// field changes their meaning. Samples are interleaved, and their number should be a multiple of
// channels if whole frames are wanted.
struct WavShape {
  uint16_t tag = 1;
  int channels = 1;
  uint32_t rate = 44100;
  int bits = 16;
  std::vector<float> samples;
  bool extensible = false;
  bool junkChunkFirst = false;  // an odd-sized chunk before fmt, as editors write
};

// Builds the fmt and data contents first, so that each chunk's size is known when its header is
// written. Without the extension and the junk chunk the samples start at byte 44, and the patch
// offsets below hold only for that layout.
Bytes MakeWav(const WavShape& s) {
  Bytes fmt;
  Put(fmt, s.extensible ? 0xFFFE : s.tag, 2);
  Put(fmt, static_cast<uint32_t>(s.channels), 2);
  Put(fmt, s.rate, 4);
  // Bytes in one frame across all channels: 16-bit stereo gives 4, and so 176400 bytes a second at
  // 44100.
  const uint32_t align = static_cast<uint32_t>(s.channels * s.bits / 8);
  Put(fmt, s.rate * align, 4);
  Put(fmt, align, 2);
  Put(fmt, static_cast<uint32_t>(s.bits), 2);
  // The extension takes 22 bytes after its own size field: 2 for the valid bits, 4 for the channel
  // mask and 16 for the format id, whose first two bytes are the real tag. The fmt chunk then
  // grows from 16 to 40 bytes.
  if (s.extensible) {
    Put(fmt, 22, 2);
    Put(fmt, static_cast<uint32_t>(s.bits), 2);
    Put(fmt, s.channels == 2 ? 3 : 4, 4);
    Put(fmt, s.tag, 2);
    const uint8_t guidTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
    fmt.insert(fmt.end(), guidTail, guidTail + 14);
  }
  Bytes data;
  for (float v : s.samples) PutSample(data, s.tag, s.bits, v);

  Bytes b;
  PutId(b, "RIFF");
  // Holds the place of the RIFF size, which is filled in once the whole file is laid out.
  Put(b, 0, 4);
  PutId(b, "WAVE");
  if (s.junkChunkFirst) {
    PutId(b, "LIST");
    // The declared size leaves out the pad byte, so the chunk takes 8 + 4 = 12 bytes though it
    // says 3. A reader that skips only the declared size would look for fmt one byte early.
    Put(b, 3, 4);
    b.insert(b.end(), {'a', 'b', 'c', 0});  // 3 bytes and the pad byte
  }
  PutId(b, "fmt ");
  Put(b, static_cast<uint32_t>(fmt.size()), 4);
  b.insert(b.end(), fmt.begin(), fmt.end());
  PutId(b, "data");
  Put(b, static_cast<uint32_t>(data.size()), 4);
  b.insert(b.end(), data.begin(), data.end());
  // The RIFF size does not count its own field or the id before it, hence the 8. A plain file with
  // four 16-bit samples has 52 bytes and stores 44.
  const uint32_t riff = static_cast<uint32_t>(b.size() - 8);
  for (int i = 0; i < 4; ++i) b[4 + i] = static_cast<uint8_t>(riff >> (8 * i));
  return b;
}

// Overwrites four bytes in place, so the file keeps its length while its header claims something
// else. The caller must keep at + 4 within the buffer.
void Patch32(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
void Patch16(Bytes& b, size_t at, uint16_t v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}

// Offsets in a plain MakeWav file.
constexpr size_t kFmtTag = 20, kChannels = 22, kRate = 24, kAlign = 32, kBits = 34, kDataSize = 40;

// Six values make six mono or three stereo frames. Full scale +1.0 is left out because the integer
// encodings cannot hold it exactly.
TEST(AudioClipWav, ReadsEverySupportedEncoding) {
  const std::vector<float> values = {0.0f, 0.5f, -0.5f, -1.0f, 0.25f, -0.25f};
  const struct {
    const char* what;
    uint16_t tag;
    int bits, channels;
    uint32_t rate;
    bool extensible;
    float tol;
  } rows[] = {
      {"8-bit mono", 1, 8, 1, 22050, false, 1 / 128.0f},
      {"16-bit mono", 1, 16, 1, 44100, false, 1 / 32768.0f},
      {"16-bit stereo", 1, 16, 2, 48000, false, 1 / 32768.0f},
      {"24-bit stereo", 1, 24, 2, 96000, false, 1e-6f},
      {"32-bit mono", 1, 32, 1, 8000, false, 1e-6f},
      {"float mono", 3, 32, 1, 44100, false, 0.0f},
      {"float stereo", 3, 32, 2, 44100, false, 0.0f},
      {"extensible 16-bit stereo", 1, 16, 2, 44100, true, 1 / 32768.0f},
      {"extensible float mono", 3, 32, 1, 32000, true, 0.0f},
  };
  for (const auto& r : rows) {
    // The closing true puts the odd-sized chunk before fmt in every row, so each encoding is also
    // read past a padded chunk.
    WavShape shape{r.tag, r.channels, r.rate, r.bits, values, r.extensible, true};
    const Bytes file = MakeWav(shape);
    std::string error;
    auto clip = AudioClip::FromMemory(file.data(), file.size(), "tone", &error);
    ASSERT_NE(clip, nullptr) << r.what << ": " << error;
    EXPECT_EQ(clip->name, "tone");
    EXPECT_EQ(clip->channels, r.channels) << r.what;
    EXPECT_EQ(clip->sampleRate, static_cast<int>(r.rate)) << r.what;
    EXPECT_EQ(clip->Frames(), values.size() / static_cast<size_t>(r.channels)) << r.what;
    // Must stop the test on a mismatch, as the loop below indexes the clip by the length of
    // values.
    ASSERT_EQ(clip->samples.size(), values.size()) << r.what;
    for (size_t i = 0; i < values.size(); ++i) EXPECT_NEAR(clip->samples[i], values[i], r.tol) << r.what << " #" << i;
  }
}

TEST(AudioClipWav, LoadsFromDiskNamedAfterTheFile) {
  WavShape shape;
  shape.samples.assign(22050, 0.1f);
  const Bytes bytes = MakeWav(shape);
  const auto path = std::filesystem::temp_directory_path() / "bt_audio_clip_Dormelo_1.wav";
  // The stream is a temporary, destroyed at the end of this statement, so the file is flushed and
  // closed before LoadWav opens it.
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  std::string error;
  auto clip = AudioClip::LoadWav(path, &error);
  // Removed before the checks, so that a failed assertion leaves nothing behind and the second
  // load meets a missing file.
  std::filesystem::remove(path);
  ASSERT_NE(clip, nullptr) << error;
  EXPECT_EQ(clip->name, "bt_audio_clip_Dormelo_1");
  EXPECT_FLOAT_EQ(clip->Length(), 0.5f);

  EXPECT_EQ(AudioClip::LoadWav(path, &error), nullptr);
  // rfind with position 0 can match only at the start, so this asks that the message begin with
  // the full path, whereas the clip's name is the bare file stem.
  EXPECT_EQ(error.rfind(path.string() + ": ", 0), 0u) << error;
}

TEST(AudioClipWav, BrokenFilesGiveAReasonAndNoClip) {
  WavShape shape;
  shape.samples = {0.1f, 0.2f, 0.3f, 0.4f};
  // 52 bytes: 12 of RIFF header, 24 of fmt chunk, 8 of data header and 8 of samples. Cutting at 12
  // therefore leaves no fmt, and cutting at 36 ends just before the data chunk.
  const Bytes good = MakeWav(shape);
  // Each change works on a fresh copy, so a row carries one fault and its reason can come from
  // that alone. Offset 16, patched directly in two rows, is the size field of the fmt chunk.
  auto with = [&](auto change) {
    Bytes b = good;
    change(b);
    return b;
  };
  const struct {
    const char* what;
    Bytes bytes;
    const char* reason;
  } rows[] = {
      {"empty", {}, "too short"},
      {"header only", Bytes(good.begin(), good.begin() + 12), "no fmt chunk"},
      {"not RIFF", with([](Bytes& b) { b[0] = 'X'; }), "not a RIFF/WAVE"},
      {"garbage", Bytes(64, 0xA7), "not a RIFF/WAVE"},
      {"no data chunk", Bytes(good.begin(), good.begin() + 36), "no data chunk"},
      {"zero channels", with([](Bytes& b) { Patch16(b, kChannels, 0); }), "channel count 0"},
      {"six channels", with([](Bytes& b) { Patch16(b, kChannels, 6); }), "channel count 6"},
      {"zero rate", with([](Bytes& b) { Patch32(b, kRate, 0); }), "sample rate 0"},
      {"absurd rate", with([](Bytes& b) { Patch32(b, kRate, 0xFFFFFFFF); }), "sample rate"},
      {"12-bit", with([](Bytes& b) { Patch16(b, kBits, 12); }), "unsupported sample format"},
      {"float 16", with([](Bytes& b) { Patch16(b, kFmtTag, 3); }), "unsupported sample format"},
      {"compressed", with([](Bytes& b) { Patch16(b, kFmtTag, 2); }), "unsupported sample format"},
      {"block align", with([](Bytes& b) { Patch16(b, kAlign, 7); }), "block align"},
      {"huge data size", with([](Bytes& b) { Patch32(b, kDataSize, 0xFFFFFFFF); }), "too long to decode"},
      {"data size past the end", with([](Bytes& b) { Patch32(b, kDataSize, 1000); }), "truncated"},
      {"huge fmt size", with([](Bytes& b) { Patch32(b, 16, 0x7FFFFFF0); }), "truncated"},
      {"fmt too short", with([](Bytes& b) { Patch32(b, 16, 8); }), "fmt chunk too short"},
      {"cut in the data", Bytes(good.begin(), good.end() - 3), "truncated"},
  };
  // Every message must start with the name passed in, and the reason is matched as a fragment, so
  // the wording around it may change.
  for (const auto& r : rows) {
    std::string error;
    EXPECT_EQ(AudioClip::FromMemory(r.bytes.data(), r.bytes.size(), "Sounds/x", &error), nullptr) << r.what;
    EXPECT_EQ(error.rfind("Sounds/x: ", 0), 0u) << r.what << ": " << error;
    EXPECT_NE(error.find(r.reason), std::string::npos) << r.what << ": " << error;
  }
  EXPECT_EQ(AudioClip::FromMemory(nullptr, 0, "x", nullptr), nullptr);  // no error sink is fine
}

// A WAV decodes to one float a sample: what that takes is counted from the header, before anything is read
// or decoded, against a limit a 32-bit process holds beside the file. The file's own size is checked first.
TEST(AudioClipWav, TheDecodedSizeIsCountedAgainstALimitEveryProcessorHolds) {
  // The decoded size is dataBytes / (bits / 8) * 4. For 8-bit data 64 MB gives exactly 256 MB,
  // which is within the limit, so that row fails later as truncated; one byte more is over it.
  const struct {
    const char* what;
    int bits;
    uint32_t dataBytes;
    const char* reason;
  } rows[] = {
      // 600 MB of 8-bit samples: 2.4 GB as floats, more than a 32-bit process has.
      {"600 MB of 8-bit", 8, 600u << 20,
       "too long to decode (629145600 bytes of samples would take 2400 MB as floats; "
       "the limit is 256 MB)"},
      {"256 MB as floats exactly", 8, 64u << 20, "truncated"},
      {"a sample past it", 8, (64u << 20) + 1, "too long to decode"},
      {"300 MB of floats", 32, 300u << 20, "too long to decode"},
  };
  for (const auto& r : rows) {
    WavShape shape;
    shape.bits = r.bits;
    shape.tag = r.bits == 32 ? 3 : 1;
    // No samples are written, so the buffer is 44 bytes whatever size is then patched in. A reader
    // that trusted the header would run off its end.
    Bytes b = MakeWav(shape);
    Patch32(b, kDataSize, r.dataBytes);
    std::string error;
    EXPECT_EQ(AudioClip::FromMemory(b.data(), b.size(), "Sounds/long", &error), nullptr) << r.what;
    EXPECT_NE(error.find(std::string("Sounds/long: ") + r.reason), std::string::npos) << r.what << ": " << error;
  }
  // A 600 MB file on disk (sparse, never read) is refused by its size alone.
  const auto path = std::filesystem::temp_directory_path() / "bt_audio_clip_600mb.wav";
  std::ofstream(path, std::ios::binary) << "RIFF";
  // Growing the file fills it with zeros, which do not make a valid WAV. The size message rather
  // than a format one shows that the size is checked first.
  std::filesystem::resize_file(path, 600u << 20);
  std::string error;
  EXPECT_EQ(AudioClip::LoadWav(path, &error), nullptr);
  std::filesystem::remove(path);
  EXPECT_EQ(error, path.string() + ": too large for a sound (629145600 bytes; the limit is 536870912)");
}

TEST(AudioClipWav, CleansOddButReadableData) {
  // A partial trailing frame is dropped; NaN and out-of-range floats must not reach the mix.
  WavShape shape{3, 2, 44100, 32, {0.5f, -0.5f, std::nanf(""), 7.0f, -INFINITY, 0.25f}};
  Bytes b = MakeWav(shape);
  b.push_back(0);
  b.push_back(0);
  // Six floats and two stray bytes make 26, and a stereo float frame takes 8, so three frames
  // remain and two bytes are dropped. The RIFF size is not updated, and the load must succeed all
  // the same.
  Patch32(b, kDataSize, static_cast<uint32_t>(shape.samples.size() * 4 + 2));
  std::string error;
  auto clip = AudioClip::FromMemory(b.data(), b.size(), "odd", &error);
  ASSERT_NE(clip, nullptr) << error;
  // NaN becomes 0, while 7 and minus infinity are clamped to 1 and -1. NaN never equals itself, so
  // one left in the clip would fail this comparison too.
  EXPECT_EQ(clip->samples, (std::vector<float>{0.5f, -0.5f, 0.0f, 1.0f, -1.0f, 0.25f}));
}

// Every prefix and many random corruptions of a valid file: no crash, no out-of-bounds read (ASan),
// and whatever is accepted stays in range.
TEST(AudioClipWav, SurvivesCorruptedInput) {
  WavShape shape{1, 2, 44100, 24, {}, false, true};
  for (int i = 0; i < 64; ++i) shape.samples.push_back(std::sin(i * 0.3f) * 0.9f);
  const Bytes good = MakeWav(shape);
  // The bound is inclusive: the last pass loads the complete file and must succeed, which shows
  // that the shorter ones fail for being cut.
  for (size_t n = 0; n <= good.size(); ++n) {
    Bytes prefix(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n));  // exact-size buffer for ASan
    std::string error;
    auto clip = AudioClip::FromMemory(prefix.data(), prefix.size(), "cut", &error);
    if (n < good.size()) EXPECT_EQ(clip, nullptr) << n;
    else EXPECT_NE(clip, nullptr);
  }
  // The seed is fixed and the generator's raw output is used, so a failing round can be repeated.
  std::mt19937 rng(7);
  for (int round = 0; round < 3000; ++round) {
    Bytes b = good;
    const int flips = 1 + static_cast<int>(rng() % 6);
    // With the junk chunk the samples start at byte 56, so 60 covers every header field and the
    // first four sample bytes.
    for (int f = 0; f < flips; ++f) b[rng() % 60] = static_cast<uint8_t>(rng());  // header and first samples
    std::string error;
    if (auto clip = AudioClip::FromMemory(b.data(), b.size(), "fuzz", &error)) {
      // A sample takes at least one byte in any accepted encoding, so a clip with more samples
      // than the file has bytes must have come from a corrupt size.
      EXPECT_LE(clip->samples.size(), b.size());
      for (float v : clip->samples) ASSERT_TRUE(v >= -1.0f && v <= 1.0f);
    } else {
      EXPECT_FALSE(error.empty());
    }
  }
}

// The encoder's priming and padding are not heard: the clip has exactly the song's frames, in step with it.
TEST(AudioClipOgg, DecodesExactlyTheEncodedFrames) {
  for (size_t frames : {size_t{1}, size_t{1000}, size_t{44101}, size_t{70001}}) {
    const auto tune = test::LoopingTune(frames);
    const auto ogg = test::OggOf(tune);
    // The huge threshold keeps the tune decoded in memory and zero makes it stream, even at one
    // frame. Length, channels and rate must agree both ways.
    for (float streamAbove : {1e9f, 0.0f}) {
      std::string error;
      auto clip = AudioClip::OggFromMemory(ogg.data(), ogg.size(), "tune", &error, streamAbove);
      ASSERT_NE(clip, nullptr) << error;
      EXPECT_EQ(clip->Frames(), frames);
      EXPECT_EQ(clip->Streamed(), streamAbove == 0.0f);
      EXPECT_EQ(clip->channels, 1);
      EXPECT_EQ(clip->sampleRate, 44100);
      // Only the wholly decoded clip is compared sample by sample.
      if (clip->Streamed()) continue;
      double err = 0, energy = 0;
      for (size_t k = 0; k < frames; ++k) {
        err += (clip->samples[k] - tune[k]) * (clip->samples[k] - tune[k]);
        energy += tune[k] * tune[k];
      }
      // Vorbis is lossy, so the squared error is held to 1% of the tune's energy instead of zero.
      // The two shortest tunes are checked for length only.
      if (frames > 1000) { EXPECT_LT(err, energy * 0.01) << frames << " frames: decoded out of step or garbled"; }
    }
  }
}

// Each row: how the file is broken, and a word the reason must contain.
TEST(AudioClipOgg, BrokenFilesGiveAReasonAndNoClip) {
  const auto good = test::OggOf(test::LoopingTune(120000));
  const auto pages = test::OggPages(good);
  // Guards the uses of pages[1] and pages[2] below.
  ASSERT_GE(pages.size(), 3u);  // the id page, the other headers, audio
  // Keeps the first n bytes. Cutting at pages.back() leaves only whole pages with good checksums,
  // so the missing end of the stream is the one sign of truncation.
  auto cut = [&](size_t n) { return Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n)); };
  Bytes flipped = good;
  // The checksum is left stale here on purpose; the edited headers further down have theirs
  // repaired, or they would be refused for the checksum instead of their contents.
  flipped[pages[2] + 40] ^= 0x10;
  Bytes noPage = cut(pages[1]);
  // Drops the second page and joins its neighbours. Each remaining page is intact, so only the gap
  // in the page sequence gives the loss away.
  noPage.insert(noPage.end(), good.begin() + static_cast<std::ptrdiff_t>(pages[2]), good.end());
  Bytes chained = good;
  chained.insert(chained.end(), good.begin(), good.end());
  Bytes badHeader = good;
  // 28 skips the 27-byte page header and a segment table of one entry; one more skips the packet
  // type byte, landing on the "v".
  badHeader[pages[0] + 28 + 1] = 'x';  // "\x01vorbis" no more
  test::FixOggChecksums(badHeader);
  Bytes hugeComments = good;  // a comment count the packet cannot hold: the decoder would write past its list
  {
    // A page header is 27 bytes and its last byte, at 26, counts the segment table entries that
    // follow, so the body starts after both.
    const size_t body = pages[1] + 27 + good[pages[1] + 26];
    // Skips the type byte and "vorbis" (7), the vendor length field (4) and the vendor text
    // itself; a 20-byte vendor puts the count at body + 31. Three bytes of the length are enough
    // for any text under 16 MB.
    const size_t count = body + 7 + 4 + (good[body + 7] | good[body + 8] << 8 | good[body + 9] << 16);
    // Stored lowest byte first, this reads as 0x7fffffff, the largest count that is still positive
    // as a signed 32-bit number.
    for (int k = 0; k < 4; ++k) hugeComments[count + k] = k == 3 ? 0x7f : 0xff;
    test::FixOggChecksums(hugeComments);
  }
  Bytes garbage(4000, 0x55);
  const struct {
    const char* what;
    Bytes bytes;
    const char* reason;
  } rows[] = {
      {"empty", {}, "too short"},
      {"not Ogg", garbage, "not an Ogg"},
      {"cut in the first page", cut(20), "too short"},
      {"cut mid-file", cut(good.size() / 2), "truncated"},
      {"last byte missing", cut(good.size() - 1), "truncated"},
      {"cut at a page end", cut(pages.back()), "truncated"},
      {"a flipped bit", flipped, "checksum"},
      {"a page missing", noPage, "missing"},
      {"two streams", chained, "more than one stream"},
      {"not a Vorbis stream", badHeader, "identification header"},
      {"a crafted comment count", hugeComments, "comment header"},
      {"trailing junk",
       [&] {
         Bytes b = good;
         b.push_back(1);
         return b;
       }(),
       "after the last page"},
  };
  for (const auto& r : rows) {
    std::string error;
    EXPECT_EQ(AudioClip::OggFromMemory(r.bytes.data(), r.bytes.size(), "Sounds/x", &error), nullptr) << r.what;
    EXPECT_EQ(error.rfind("Sounds/x: ", 0), 0u) << r.what << ": " << error;
    EXPECT_NE(error.find(r.reason), std::string::npos) << r.what << ": " << error;
  }
}

// A stream's length is its last page's granule position: past 2^32 frames (12 hours at 96 kHz) a 32-bit
// size_t cannot hold it, and the clip must be refused rather than wrap to a few frames.
TEST(AudioClipOgg, ALengthPastWhatASizeHoldsIsNeverWrapped) {
  Bytes b = test::OggOf(test::LoopingTune(20000), 96000);
  const auto pages = test::OggPages(b);
  // Cut to 32 bits this would be 1000, a believable short length, so a wrapped value would not
  // look wrong by itself.
  const uint64_t granule = (uint64_t{1} << 32) + 1000;
  // The granule position is the eight bytes from offset 6 of the page header, lowest first. The
  // checksum covers the header, so it has to be computed again afterwards.
  for (int k = 0; k < 8; ++k) b[pages.back() + 6 + k] = static_cast<uint8_t>(granule >> (8 * k));
  test::FixOggChecksums(b);
  std::string error;
  const auto clip = AudioClip::OggFromMemory(b.data(), b.size(), "Sounds/long", &error);
  if (sizeof(size_t) == 4) {
    EXPECT_EQ(clip, nullptr);
    EXPECT_NE(error.find("too long for this processor"), std::string::npos) << error;
  } else {
    ASSERT_NE(clip, nullptr) << error;
    EXPECT_EQ(static_cast<uint64_t>(clip->Frames()), granule);
  }
}

// The store prefers the Ogg file, and a broken one is one log line naming the file, then silence.
TEST(AudioClipOgg, StoreLoadsOggAndLogsABrokenFileOnce) {
  const auto dir = std::filesystem::temp_directory_path() / "bt_ogg_store";
  std::filesystem::create_directories(dir / "Sounds");
  const auto ogg = test::OggOf(test::LoopingTune(5000));
  auto write = [&](const std::string& file, const Bytes& b) {
    std::ofstream(dir / file, std::ios::binary)
        .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
  };
  write("Sounds/good.ogg", ogg);
  write("Sounds/good.wav", Bytes(10, 0));  // would fail: the Ogg file is the one read
  // Losing the last 7 bytes leaves the final page incomplete.
  write("Sounds/cut.ogg", Bytes(ogg.begin(), ogg.end() - 7));
  Resources res(dir);
  test::LogCapture log;
  auto good = res.Load<AudioClip>("Sounds/good");
  ASSERT_NE(good, nullptr);
  EXPECT_EQ(good->Frames(), 5000u);
  EXPECT_EQ(good->name, "good");
  EXPECT_EQ(res.Load<AudioClip>("Sounds/cut"), nullptr);
  // The second request must return null as well without logging again, and the good clip must log
  // nothing, for the count below to be one.
  EXPECT_EQ(res.Load<AudioClip>("Sounds/cut"), nullptr);
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_NE(log.lines[0].find((dir / "Sounds/cut.ogg").string()), std::string::npos) << log.lines[0];
  EXPECT_NE(log.lines[0].find("truncated"), std::string::npos) << log.lines[0];
  std::filesystem::remove_all(dir);
}

// Random damage with the checksums put right, so that the decoder itself meets it: whatever loads plays
// through, streamed and whole, without a crash or a read out of bounds (ASan), and stays in range.
TEST(AudioClipOgg, SurvivesCorruptedInput) {
  const auto good = test::OggOf(test::LoopingTune(12000));
  const auto pages = test::OggPages(good);
  std::mt19937 rng(11);
  for (int round = 0; round < 150; ++round) {
    Bytes b = good;
    const int flips = 1 + static_cast<int>(rng() % 8);
    // One round in three may hit any byte; the others start at the third page, leaving the first
    // two intact so that more files get as far as audio decoding. The min keeps the index valid if
    // there are fewer pages.
    const size_t from = round % 3 == 0 ? 0 : pages[std::min<size_t>(2, pages.size() - 1)];  // headers too, now and then
    for (int f = 0; f < flips; ++f) b[from + rng() % (b.size() - from)] = static_cast<uint8_t>(rng());
    test::FixOggChecksums(b);
    for (float streamAbove : {1e9f, 0.0f}) {
      std::string error;
      auto clip = AudioClip::OggFromMemory(b.data(), b.size(), "fuzz", &error, streamAbove);
      // A refusal is a fair outcome for damaged data, but it must come with a reason.
      if (!clip) {
        EXPECT_FALSE(error.empty());
        continue;
      }
      for (float v : clip->samples) ASSERT_TRUE(v >= -1.0f && v <= 1.0f);
      Mixer m;
      const auto v = m.CreateVoice();
      m.SetClip(v, clip);
      // Eight renders ask for 32768 frames, well over the undamaged tune's 12000, and looping
      // keeps the voice going after its end. Streamed audio is decoded during playback, so loading
      // alone would not exercise it.
      m.SetLoop(v, true);
      m.Play(v);
      std::vector<float> out(2 * 4096);
      for (int i = 0; i < 8; ++i) {
        m.Render(out.data(), 4096);
        // NaN fails both comparisons, so this catches it along with values out of range.
        for (float s : out) ASSERT_TRUE(s >= -1.0f && s <= 1.0f);
      }
    }
  }
}

}  // namespace
}  // namespace bt
