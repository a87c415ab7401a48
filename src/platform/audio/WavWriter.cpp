/*
 * Writes a WAV recording in three stages: a header with zero sizes, then blocks of samples
 * appended after it, then the real sizes patched into the header when the file is closed. The
 * state that ties these together is the open file, the count of data bytes fully written, and a
 * sticky failure flag. Once that flag is set, writing stops until the next opening, but closing
 * still patches the sizes, so the header describes the blocks that did get written. Opening first
 * closes whatever was open, and so does destruction.
 */
#include "platform/audio/WavWriter.h"

#include <cerrno>
#include <cstring>

#include <algorithm>
#include <cmath>

#include "platform/engine/Log.h"

namespace bt {
namespace {

constexpr uint32_t kHeaderBytes = 44;
// RIFF sizes are 32-bit; stop short of the limit instead of writing a file no reader accepts.
constexpr uint64_t kMaxDataBytes = 0xFFFFFFFFull - kHeaderBytes;

// Little-endian whatever the host is, because the bytes are taken by shifts: 0x1234 is stored as
// 34 12. Bits above the low 16 are dropped, which Put32 relies on for its low half.
void Put16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
void Put32(uint8_t* p, uint32_t v) {
  Put16(p, v);
  Put16(p + 2, v >> 16);
}

void Header(uint8_t* h, int sampleRate, int channels, uint32_t dataBytes) {
  // One frame in bytes, at two bytes a sample: stereo gives 4, so 44100 Hz means 176400 bytes a
  // second below.
  const uint32_t blockAlign = static_cast<uint32_t>(channels) * 2;
  std::copy_n("RIFF", 4, h);
  // The RIFF size leaves out its own first 8 bytes, hence 36 and not 44.
  Put32(h + 4, 36 + dataBytes);
  std::copy_n("WAVEfmt ", 8, h + 8);
  Put32(h + 16, 16);
  Put16(h + 20, 1);  // PCM
  Put16(h + 22, static_cast<uint32_t>(channels));
  Put32(h + 24, static_cast<uint32_t>(sampleRate));
  Put32(h + 28, static_cast<uint32_t>(sampleRate) * blockAlign);
  Put16(h + 32, blockAlign);
  Put16(h + 34, 16);
  std::copy_n("data", 4, h + 36);
  Put32(h + 40, dataBytes);
}

}  // namespace

WavWriter::~WavWriter() { Close(); }

void WavWriter::Fail(const std::string& reason) {
  if (!failed_) Log::Write(path_ + ": " + reason);
  failed_ = true;
}

bool WavWriter::Open(const std::filesystem::path& file, int sampleRate, int channels) {
  Close();
  path_ = file.string();
  failed_ = false;
  dataBytes_ = 0;
  if (sampleRate <= 0 || channels < 1 || channels > 2) {
    Fail("cannot record " + std::to_string(channels) + " channels at " + std::to_string(sampleRate) + " Hz");
    return false;
  }
  channels_ = channels;
  file_ = std::fopen(path_.c_str(), "wb");
  if (!file_) {
    Fail(std::string("cannot create the file (") + std::strerror(errno) + ")");
    return false;
  }
  uint8_t h[kHeaderBytes];
  Header(h, sampleRate, channels, 0);
  // A failure here leaves file_ open with failed_ set: Write then does nothing, and Close still
  // has to release the handle.
  if (std::fwrite(h, 1, sizeof h, file_) != sizeof h) Fail("write failed");
  return !failed_;
}

void WavWriter::Write(const float* interleaved, int frames) {
  if (!file_ || failed_ || !interleaved || frames <= 0) return;
  const size_t count = static_cast<size_t>(frames) * static_cast<size_t>(channels_);
  // Tested before anything is converted, so a block that would cross the limit is left out whole.
  if (dataBytes_ + count * 2 > kMaxDataBytes) {
    Fail("recording reached the 4 GB limit of WAV; the rest is not written");
    return;
  }
  buffer_.resize(count * 2);
  for (size_t i = 0; i < count; ++i) {
    float x = interleaved[i];
    x = x > 1.0f ? 1.0f : (x < -1.0f ? -1.0f : x);
    // NaN passes through both comparisons of the clamp and is the one value unequal to itself; it
    // becomes silence. The scale is symmetric: 1.0 gives 32767, -1.0 gives -32767, 0.5 gives
    // 16384.
    const long s = x == x ? std::lround(x * 32767.0f) : 0;
    Put16(&buffer_[i * 2], static_cast<uint32_t>(static_cast<uint16_t>(static_cast<int16_t>(s))));
  }
  if (std::fwrite(buffer_.data(), 1, buffer_.size(), file_) != buffer_.size()) {
    Fail("write failed");
    return;
  }
  // Counted only after a complete write, so the patched size never includes a block that was cut
  // short.
  dataBytes_ += buffer_.size();
}

bool WavWriter::Close() {
  if (!file_) return false;
  uint8_t sizes[4];
  const uint32_t data = static_cast<uint32_t>(dataBytes_);
  Put32(sizes, 36 + data);
  if (std::fseek(file_, 4, SEEK_SET) != 0 || std::fwrite(sizes, 1, 4, file_) != 4) Fail("cannot patch the header");
  Put32(sizes, data);
  if (std::fseek(file_, 40, SEEK_SET) != 0 || std::fwrite(sizes, 1, 4, file_) != 4) Fail("cannot patch the header");
  if (std::fclose(file_) != 0) Fail("write failed on close");
  file_ = nullptr;
  return !failed_;
}

}  // namespace bt
