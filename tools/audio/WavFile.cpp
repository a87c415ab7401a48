/*
 * Builds a complete WAV image in memory, a 44-byte header followed by the samples, and hands it to
 * a general routine that puts bytes on disk through a temporary file. Nothing is written until the
 * whole image exists.
 */
#include "WavFile.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <system_error>

#include "ToolError.h"

namespace bt::synth {

namespace {

// Shifts emit the low byte first whatever the host's byte order, as WAV requires: 0x1234 is stored
// as 34 12.
void Put16(std::string& bytes, uint32_t v) {
  bytes += static_cast<char>(v & 0xff);
  bytes += static_cast<char>((v >> 8) & 0xff);
}

void Put32(std::string& bytes, uint32_t v) {
  Put16(bytes, v & 0xffff);
  Put16(bytes, v >> 16);
}

}  // namespace

std::vector<short> WavFile::ToPcm16(const std::vector<float>& samples) {
  std::vector<short> pcm(samples.size());
  for (size_t i = 0; i < samples.size(); ++i) {
    const float clamped = std::clamp(samples[i], -1.0f, 1.0f);
    // Scaling by 32767 keeps both signs symmetric, so -1 gives -32767. The clamp before it keeps
    // louder input from overflowing a short.
    pcm[i] = static_cast<short>(std::lround(clamped * 32767.0f));
  }
  return pcm;
}

void WavFile::Write(const std::string& path, const std::vector<float>& samples, int sampleRate) {
  const std::vector<short> pcm = ToPcm16(samples);
  const uint32_t dataBytes = static_cast<uint32_t>(pcm.size() * 2);
  std::string bytes;
  bytes.reserve(44 + dataBytes);
  bytes += "RIFF";
  // The RIFF size leaves out its own 8 bytes, hence 44 - 8 = 36. One second at 44100 Hz has 88200
  // data bytes and stores 88236 here.
  Put32(bytes, 36 + dataBytes);
  bytes += "WAVEfmt ";
  Put32(bytes, 16);
  Put16(bytes, 1);  // PCM
  Put16(bytes, 1);  // mono
  Put32(bytes, static_cast<uint32_t>(sampleRate));
  Put32(bytes, static_cast<uint32_t>(sampleRate) * 2);
  Put16(bytes, 2);
  Put16(bytes, 16);
  bytes += "data";
  Put32(bytes, dataBytes);
  for (short s : pcm) Put16(bytes, static_cast<uint16_t>(s));
  WriteFile(path, bytes);
}

void WavFile::WriteFile(const std::string& path, const std::string& bytes) {
  const std::filesystem::path target(path);
  std::error_code ec;
  if (target.has_parent_path()) std::filesystem::create_directories(target.parent_path(), ec);
  if (ec) throw ToolError(path, "cannot make its folder (" + ec.message() + ")");
  // Staying in the target's folder keeps the rename within one file system.
  const std::filesystem::path temporary = target.string() + ".part";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Flushing brings out buffered write errors before the check, and the enclosing block closes
    // the file before the rename.
    out.flush();
    if (!out) {
      out.close();
      std::filesystem::remove(temporary, ec);
      throw ToolError(path, "cannot write");
    }
  }
  std::filesystem::rename(temporary, target, ec);
  if (ec) {
    std::filesystem::remove(temporary, ec);
    throw ToolError(path, "cannot write (" + ec.message() + ")");
  }
}

}  // namespace bt::synth
