#pragma once
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace bt {

// Writes float frames as a 16-bit PCM WAV file (the headless runner's recording of the mix).
// The header's sizes are patched on Close, so an interrupted recording still has its samples on disk.
// The first error is logged as "<file>: <reason>"; later writes are dropped silently and Close reports false.
class WavWriter {
 public:
  WavWriter() = default;
  WavWriter(const WavWriter&) = delete;
  WavWriter& operator=(const WavWriter&) = delete;
  ~WavWriter();  // closes like Close

  bool Open(const std::filesystem::path& file, int sampleRate, int channels);
  void Write(const float* interleaved, int frames);
  bool Close();  // true when every frame written since Open is in the file
  bool IsOpen() const { return file_ != nullptr; }

 private:
  void Fail(const std::string& reason);

  std::FILE* file_ = nullptr;
  std::string path_;
  int channels_ = 0;
  uint64_t dataBytes_ = 0;
  bool failed_ = false;
  std::vector<uint8_t> buffer_;  // reused so that recording every frame does not allocate
};

}  // namespace bt
