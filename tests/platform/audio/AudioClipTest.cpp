#include "platform/audio/AudioClip.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace bt {
namespace {

using Bytes = std::vector<uint8_t>;

void Put(Bytes& b, uint32_t v, int n) {
  for (int i = 0; i < n; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void PutId(Bytes& b, const char* id) { b.insert(b.end(), id, id + 4); }

// One sample in the file's own encoding.
void PutSample(Bytes& b, uint16_t tag, int bits, float v) {
  if (tag == 3) {
    uint32_t u;
    std::memcpy(&u, &v, 4);
    Put(b, u, 4);
    return;
  }
  const double full = std::ldexp(1.0, bits - 1);
  long long s = std::llround(v * full);
  if (s >= full) s = static_cast<long long>(full) - 1;
  if (bits == 8) s += 128;
  Put(b, static_cast<uint32_t>(s), bits / 8);
}

struct WavShape {
  uint16_t tag = 1;
  int channels = 1;
  uint32_t rate = 44100;
  int bits = 16;
  std::vector<float> samples;
  bool extensible = false;
  bool junkChunkFirst = false;  // an odd-sized chunk before fmt, as editors write
};

Bytes MakeWav(const WavShape& s) {
  Bytes fmt;
  Put(fmt, s.extensible ? 0xFFFE : s.tag, 2);
  Put(fmt, static_cast<uint32_t>(s.channels), 2);
  Put(fmt, s.rate, 4);
  const uint32_t align = static_cast<uint32_t>(s.channels * s.bits / 8);
  Put(fmt, s.rate * align, 4);
  Put(fmt, align, 2);
  Put(fmt, static_cast<uint32_t>(s.bits), 2);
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
  Put(b, 0, 4);
  PutId(b, "WAVE");
  if (s.junkChunkFirst) {
    PutId(b, "LIST");
    Put(b, 3, 4);
    b.insert(b.end(), {'a', 'b', 'c', 0});  // 3 bytes and the pad byte
  }
  PutId(b, "fmt ");
  Put(b, static_cast<uint32_t>(fmt.size()), 4);
  b.insert(b.end(), fmt.begin(), fmt.end());
  PutId(b, "data");
  Put(b, static_cast<uint32_t>(data.size()), 4);
  b.insert(b.end(), data.begin(), data.end());
  const uint32_t riff = static_cast<uint32_t>(b.size() - 8);
  for (int i = 0; i < 4; ++i) b[4 + i] = static_cast<uint8_t>(riff >> (8 * i));
  return b;
}

void Patch32(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
void Patch16(Bytes& b, size_t at, uint16_t v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}

// Offsets in a plain MakeWav file.
constexpr size_t kFmtTag = 20, kChannels = 22, kRate = 24, kAlign = 32, kBits = 34, kDataSize = 40;

TEST(AudioClipWav, ReadsEverySupportedEncoding) {
  const std::vector<float> values = {0.0f, 0.5f, -0.5f, -1.0f, 0.25f, -0.25f};
  const struct { const char* what; uint16_t tag; int bits, channels; uint32_t rate; bool extensible; float tol; } rows[] = {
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
    WavShape shape{r.tag, r.channels, r.rate, r.bits, values, r.extensible, true};
    const Bytes file = MakeWav(shape);
    std::string error;
    auto clip = AudioClip::FromMemory(file.data(), file.size(), "tone", &error);
    ASSERT_NE(clip, nullptr) << r.what << ": " << error;
    EXPECT_EQ(clip->name, "tone");
    EXPECT_EQ(clip->channels, r.channels) << r.what;
    EXPECT_EQ(clip->sampleRate, static_cast<int>(r.rate)) << r.what;
    EXPECT_EQ(clip->Frames(), values.size() / static_cast<size_t>(r.channels)) << r.what;
    ASSERT_EQ(clip->samples.size(), values.size()) << r.what;
    for (size_t i = 0; i < values.size(); ++i) EXPECT_NEAR(clip->samples[i], values[i], r.tol) << r.what << " #" << i;
  }
}

TEST(AudioClipWav, LoadsFromDiskNamedAfterTheFile) {
  WavShape shape;
  shape.samples.assign(22050, 0.1f);
  const Bytes bytes = MakeWav(shape);
  const auto path = std::filesystem::temp_directory_path() / "bt_audio_clip_Dormelo_1.wav";
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
  std::string error;
  auto clip = AudioClip::LoadWav(path, &error);
  std::filesystem::remove(path);
  ASSERT_NE(clip, nullptr) << error;
  EXPECT_EQ(clip->name, "bt_audio_clip_Dormelo_1");
  EXPECT_FLOAT_EQ(clip->Length(), 0.5f);

  EXPECT_EQ(AudioClip::LoadWav(path, &error), nullptr);
  EXPECT_EQ(error.rfind(path.string() + ": ", 0), 0u) << error;
}

TEST(AudioClipWav, BrokenFilesGiveAReasonAndNoClip) {
  WavShape shape;
  shape.samples = {0.1f, 0.2f, 0.3f, 0.4f};
  const Bytes good = MakeWav(shape);
  auto with = [&](auto change) {
    Bytes b = good;
    change(b);
    return b;
  };
  const struct { const char* what; Bytes bytes; const char* reason; } rows[] = {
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
      {"huge data size", with([](Bytes& b) { Patch32(b, kDataSize, 0xFFFFFFFF); }), "truncated"},
      {"huge fmt size", with([](Bytes& b) { Patch32(b, 16, 0x7FFFFFF0); }), "truncated"},
      {"fmt too short", with([](Bytes& b) { Patch32(b, 16, 8); }), "fmt chunk too short"},
      {"cut in the data", Bytes(good.begin(), good.end() - 3), "truncated"},
  };
  for (const auto& r : rows) {
    std::string error;
    EXPECT_EQ(AudioClip::FromMemory(r.bytes.data(), r.bytes.size(), "Sounds/x", &error), nullptr) << r.what;
    EXPECT_EQ(error.rfind("Sounds/x: ", 0), 0u) << r.what << ": " << error;
    EXPECT_NE(error.find(r.reason), std::string::npos) << r.what << ": " << error;
  }
  EXPECT_EQ(AudioClip::FromMemory(nullptr, 0, "x", nullptr), nullptr);  // no error sink is fine
}

TEST(AudioClipWav, CleansOddButReadableData) {
  // A partial trailing frame is dropped; NaN and out-of-range floats must not reach the mix.
  WavShape shape{3, 2, 44100, 32, {0.5f, -0.5f, std::nanf(""), 7.0f, -INFINITY, 0.25f}};
  Bytes b = MakeWav(shape);
  b.push_back(0);
  b.push_back(0);
  Patch32(b, kDataSize, static_cast<uint32_t>(shape.samples.size() * 4 + 2));
  std::string error;
  auto clip = AudioClip::FromMemory(b.data(), b.size(), "odd", &error);
  ASSERT_NE(clip, nullptr) << error;
  EXPECT_EQ(clip->samples, (std::vector<float>{0.5f, -0.5f, 0.0f, 1.0f, -1.0f, 0.25f}));
}

// Every prefix and many random corruptions of a valid file: no crash, no out-of-bounds read (ASan),
// and whatever is accepted stays in range.
TEST(AudioClipWav, SurvivesCorruptedInput) {
  WavShape shape{1, 2, 44100, 24, {}, false, true};
  for (int i = 0; i < 64; ++i) shape.samples.push_back(std::sin(i * 0.3f) * 0.9f);
  const Bytes good = MakeWav(shape);
  for (size_t n = 0; n <= good.size(); ++n) {
    Bytes prefix(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n));  // exact-size buffer for ASan
    std::string error;
    auto clip = AudioClip::FromMemory(prefix.data(), prefix.size(), "cut", &error);
    if (n < good.size()) EXPECT_EQ(clip, nullptr) << n;
    else EXPECT_NE(clip, nullptr);
  }
  std::mt19937 rng(7);
  for (int round = 0; round < 3000; ++round) {
    Bytes b = good;
    const int flips = 1 + static_cast<int>(rng() % 6);
    for (int f = 0; f < flips; ++f) b[rng() % 60] = static_cast<uint8_t>(rng());  // header and first samples
    std::string error;
    if (auto clip = AudioClip::FromMemory(b.data(), b.size(), "fuzz", &error)) {
      EXPECT_LE(clip->samples.size(), b.size());
      for (float v : clip->samples) ASSERT_TRUE(v >= -1.0f && v <= 1.0f);
    } else {
      EXPECT_FALSE(error.empty());
    }
  }
}

}  // namespace
}  // namespace bt
