#pragma once
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "OggFile.h"
#include "platform/audio/VorbisStream.h"

namespace bt::test {

// A soft tune that wraps seamlessly: every partial fits a whole number of periods into the clip.
inline std::vector<float> LoopingTune(size_t frames) {
  std::vector<float> s(frames);
  const double n = static_cast<double>(frames);
  for (size_t k = 0; k < frames; ++k) {
    const double t = 2 * M_PI * static_cast<double>(k) / n;
    s[k] = static_cast<float>(0.2 * std::sin(t * 331) + 0.1 * std::sin(t * 517) + 0.05 * std::sin(t * 1201));
  }
  return s;
}

inline std::vector<uint8_t> OggOf(const std::vector<float>& samples, int rate = 44100) {
  const std::string b = synth::OggFile::Encode(samples, rate);
  return {b.begin(), b.end()};
}

// Page starts of an Ogg file, and the checksums put right after bytes were changed on purpose.
inline std::vector<size_t> OggPages(const std::vector<uint8_t>& b) {
  std::vector<size_t> pages;
  for (size_t pos = 0; pos + 27 <= b.size();) {
    pages.push_back(pos);
    size_t size = 27 + b[pos + 26];
    if (pos + size > b.size()) break;
    for (size_t i = 0; i < b[pos + 26]; ++i) size += b[pos + 27 + i];
    pos += size;
  }
  return pages;
}

inline void FixOggChecksums(std::vector<uint8_t>& b) {
  const auto pages = OggPages(b);
  for (size_t i = 0; i < pages.size(); ++i) {
    const size_t end = i + 1 < pages.size() ? pages[i + 1] : b.size();
    if (end - pages[i] < 27) continue;
    const uint32_t crc = VorbisStream::PageChecksum(b.data() + pages[i], end - pages[i]);
    for (int k = 0; k < 4; ++k) b[pages[i] + 22 + k] = static_cast<uint8_t>(crc >> (8 * k));
  }
}

}  // namespace bt::test
