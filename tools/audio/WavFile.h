#pragma once
#include <string>
#include <vector>

namespace bt::synth {

// 16-bit PCM mono WAV output.
class WavFile {
 public:
  // Samples in -1..1 are rounded to 16 bits. The file is written beside its target and renamed into
  // place, so an interrupted build never leaves a truncated sound that looks up to date. Missing folders
  // are made. Throws ToolError "path: reason" on failure.
  static void Write(const std::string& path, const std::vector<float>& samples, int sampleRate);

  // Writes bytes beside the target and renames them into place, as Write does.
  static void WriteFile(const std::string& path, const std::string& bytes);

  // The 16-bit sample values Write stores.
  static std::vector<short> ToPcm16(const std::vector<float>& samples);
};

}  // namespace bt::synth
