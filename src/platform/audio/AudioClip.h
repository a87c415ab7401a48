#pragma once
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace bt {

// A sound, shared read-only between voices: either decoded float samples, interleaved when stereo, or
// (long songs) the Ogg Vorbis bytes, which each voice that plays them decodes a little ahead.
struct AudioClip {
  std::string name;
  int sampleRate = 44100;
  int channels = 1;                                     // 1 or 2, interleaved
  std::vector<float> samples;                           // -1..1; empty when streamed
  std::shared_ptr<const std::vector<uint8_t>> encoded;  // the checked Ogg file of a streamed clip
  size_t streamFrames = 0;                              // the song's exact length, without the encoder's padding
  size_t decoderBytes = 0;                              // the memory one decoder of it needs

  // Ogg files longer than this are streamed; shorter ones (effects) are decoded whole at load.
  static constexpr float kStreamSeconds = 10.0f;

  bool Streamed() const { return encoded != nullptr; }
  size_t Frames() const;
  float Length() const;  // seconds

  // .ogg files go to LoadOgg, everything else to LoadWav.
  static std::shared_ptr<AudioClip> Load(const std::filesystem::path& file, std::string* error);
  // Ogg Vorbis, mono or stereo. Every page's checksum is checked and the stream must end with its last
  // page, so a corrupt or truncated file is refused here with "<file>: <reason>" rather than heard.
  static std::shared_ptr<AudioClip> LoadOgg(const std::filesystem::path& file, std::string* error);
  static std::shared_ptr<AudioClip> OggFromMemory(const uint8_t* data, size_t size, std::string name,
                                                  std::string* error, float streamLongerThan = kStreamSeconds);

  // RIFF/WAVE: PCM 8/16/24/32-bit and IEEE float 32 (plain or extensible), mono or stereo, any rate.
  // A broken file gives nullptr and *error = "<file>: <reason>"; no input makes it crash or over-allocate.
  // The clip is named after the file's stem.
  static std::shared_ptr<AudioClip> LoadWav(const std::filesystem::path& file, std::string* error);
  // Same reader over bytes in memory; errors read "<name>: <reason>".
  static std::shared_ptr<AudioClip> FromMemory(const uint8_t* data, size_t size, std::string name, std::string* error);
};

}  // namespace bt
