#pragma once
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace bt {

// Decoded sound: float samples, interleaved when stereo. Clips are shared read-only between voices.
struct AudioClip {
  std::string name;
  int sampleRate = 44100;
  int channels = 1;            // 1 or 2, interleaved
  std::vector<float> samples;  // -1..1

  size_t Frames() const;
  float Length() const;  // seconds

  // RIFF/WAVE: PCM 8/16/24/32-bit and IEEE float 32 (plain or extensible), mono or stereo, any rate.
  // A broken file gives nullptr and *error = "<file>: <reason>"; no input makes it crash or over-allocate.
  // The clip is named after the file's stem.
  static std::shared_ptr<AudioClip> LoadWav(const std::filesystem::path& file, std::string* error);
  // Same reader over bytes in memory; errors read "<name>: <reason>".
  static std::shared_ptr<AudioClip> FromMemory(const uint8_t* data, size_t size, std::string name,
                                               std::string* error);
};

}  // namespace bt
