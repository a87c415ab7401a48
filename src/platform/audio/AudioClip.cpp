/*
 * Turns WAV and Ogg Vorbis data, from files or from memory, into AudioClip objects. WAV data goes
 * through Parse, which walks the chunks, checks the format and has Decode turn all samples into
 * floats. Ogg data goes through FromOgg, which either decodes it whole or, for long sounds, keeps
 * the encoded bytes for streaming. File loads first pass through ReadSoundFile, which limits the
 * size. Failures return null and put a reason in the caller's error string, if there is one.
 */
#include "platform/audio/AudioClip.h"

#include "platform/audio/VorbisStream.h"
#include "platform/engine/Log.h"

#include <cmath>
#include <cstring>
#include <fstream>
#include <new>
#include <optional>
#include <system_error>

namespace bt {
namespace {

// Format tags of a WAV fmt chunk. The extensible tag only says that the real one stands in the
// sub-format field, where Parse fetches it.
constexpr uint16_t kFormatPcm = 1;
constexpr uint16_t kFormatFloat = 3;
constexpr uint16_t kFormatExtensible = 0xFFFE;
constexpr uint32_t kMaxSampleRate = 768000;
// Our longest songs are a few minutes; anything far beyond is not a sound asset. Both limits are the same on
// every processor and fit a 32-bit one: the file is held while a WAV's samples are decoded beside it.
constexpr uintmax_t kMaxFileBytes = uintmax_t{512} << 20;
// A WAV is decoded whole, to one float a sample: up to 4 times its bytes (8-bit samples).
constexpr uint64_t kMaxDecodedBytes = uint64_t{256} << 20;

// WAV numbers are little-endian. Putting them together byte by byte works on any processor and at
// any alignment; the caller makes sure that the bytes are there.
uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t U32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

// Chunk ids in messages; garbage bytes must not end up raw in the log.
std::string ChunkId(const uint8_t* p) {
  std::string id(4, '?');
  for (int i = 0; i < 4; ++i)
    if (p[i] >= 0x20 && p[i] < 0x7F) id[i] = static_cast<char>(p[i]);
  return id;
}

// The fmt chunk's fields as read, unchecked until Parse has left its chunk loop. blockAlign is the
// bytes of one frame, a sample for each channel: 4 for 16-bit stereo.
struct Format {
  uint16_t tag = 0;
  int channels = 0;
  uint32_t sampleRate = 0;
  int bits = 0;
  int blockAlign = 0;
};

// Limits a float sample to [-1, 1]. The first test is negated so that NaN, which fails every
// comparison, enters that branch too.
float Sanitize(float v) {
  if (!(v >= -1.0f)) return v < -1.0f ? -1.0f : 0.0f;  // NaN reads as silence
  return v > 1.0f ? 1.0f : v;
}

// Needs a format that Parse has accepted and data holding that many whole frames. Samples stay
// interleaved as in the file, and integers are divided by half their range, so the lowest value
// becomes exactly -1.
void Decode(const Format& f, const uint8_t* data, size_t frames, std::vector<float>& out) {
  const size_t count = frames * static_cast<size_t>(f.channels);
  out.resize(count);
  const int bytes = f.bits / 8;
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* p = data + i * static_cast<size_t>(bytes);
    float v = 0;
    if (f.tag == kFormatFloat) {
      uint32_t u = U32(p);
      std::memcpy(&v, &u, sizeof v);
      v = Sanitize(v);
    } else if (bytes == 1) {
      // 8-bit samples are unsigned with silence at 128: 0 gives -1, 128 gives 0 and 255 gives
      // about 0.992.
      v = (static_cast<int>(p[0]) - 128) / 128.0f;
    } else if (bytes == 2) {
      v = static_cast<int16_t>(U16(p)) / 32768.0f;
    } else if (bytes == 3) {
      // The three bytes go into the top of a 32-bit integer, so that the shift back down carries
      // the sign along: FF FF FF becomes 0xFFFFFF00, which is -256, and then -1.
      int32_t s = static_cast<int32_t>(static_cast<uint32_t>(p[0]) << 8 | static_cast<uint32_t>(p[1]) << 16 |
                                       static_cast<uint32_t>(p[2]) << 24) >>
                  8;
      v = static_cast<float>(s) / 8388608.0f;
    } else {
      // Divided as double, since a float cannot hold every 32-bit integer, and rounded once at the
      // end.
      v = static_cast<float>(static_cast<int32_t>(U32(p)) / 2147483648.0);
    }
    out[i] = v;
  }
}

// Returns the reason on failure.
std::optional<std::string> Parse(const uint8_t* data, size_t size, AudioClip& clip) {
  // 12 bytes hold the RIFF id, the size and the WAVE id. With fewer refused, pos starts no further
  // than size, and the unsigned size - pos below cannot wrap.
  if (data == nullptr || size < 12) return "too short for a WAV file";
  if (std::memcmp(data, "RIFF", 4) != 0 || std::memcmp(data + 8, "WAVE", 4) != 0) return "not a RIFF/WAVE file";

  // The RIFF size is often wrong in the wild, so chunks are walked to the real end of the bytes instead.
  std::optional<Format> format;
  const uint8_t* samples = nullptr;
  size_t sampleBytes = 0;
  size_t pos = 12;
  // Takes fmt and data in either order and stops once it has both; chunks after that are not
  // looked at. pos never passes size.
  while (!(format && samples)) {
    if (size - pos < 8) {
      if (!format) return "no fmt chunk";
      return "no data chunk";
    }
    const uint8_t* header = data + pos;
    const uint32_t chunkSize = U32(header + 4);
    pos += 8;
    const size_t remaining = size - pos;
    // Counted from the header before anything is read or decoded, so also for a file that claims more.
    if (format && std::memcmp(header, "data", 4) == 0 && format->bits >= 8 && format->bits % 8 == 0) {
      // The format is not fully checked yet, so the condition above rules out a division by zero.
      // For example, 100,000,000 bytes of 8-bit samples would take 400,000,000 as floats and are
      // refused, while the same bytes at 16 bits take 200,000,000 and pass.
      const uint64_t decoded = uint64_t{chunkSize} / static_cast<uint64_t>(format->bits / 8) * sizeof(float);
      if (decoded > kMaxDecodedBytes)
        return "too long to decode (" + std::to_string(chunkSize) + " bytes of samples would take " +
               std::to_string(decoded >> 20) + " MB as floats; the limit is " + std::to_string(kMaxDecodedBytes >> 20) +
               " MB)";
    }
    // Compared with what remains, not as pos + chunkSize, which could overflow where size_t has 32
    // bits.
    if (chunkSize > remaining) {
      return "truncated: chunk '" + ChunkId(header) + "' claims " + std::to_string(chunkSize) + " bytes, " +
             std::to_string(remaining) + " present";
    }
    const uint8_t* body = data + pos;
    if (std::memcmp(header, "fmt ", 4) == 0) {
      if (chunkSize < 16) return "fmt chunk too short";
      Format f;
      f.tag = U16(body);
      f.channels = U16(body + 2);
      f.sampleRate = U32(body + 4);
      f.blockAlign = U16(body + 12);
      f.bits = U16(body + 14);
      // The extensible form keeps the other fields at the same offsets, so only the tag is
      // replaced.
      if (f.tag == kFormatExtensible) {
        if (chunkSize < 40) return "extensible fmt chunk too short";
        f.tag = U16(body + 24);  // first two bytes of the sub-format GUID
      }
      format = f;
    } else if (std::memcmp(header, "data", 4) == 0) {
      // Not null even when the chunk is empty, so the loop still ends; such a file gives a clip
      // without frames.
      samples = body;
      sampleBytes = chunkSize;
    }
    pos += chunkSize;
    if ((chunkSize & 1) && pos < size) ++pos;  // chunks are word-aligned; a last pad byte may be missing
  }

  const Format& f = *format;
  // These checks come before any arithmetic on the format: they make sure that bits / 8 and
  // frameBytes are not zero where they divide below.
  if (f.channels != 1 && f.channels != 2) return "unsupported channel count " + std::to_string(f.channels);
  if (f.sampleRate == 0 || f.sampleRate > kMaxSampleRate)
    return "unsupported sample rate " + std::to_string(f.sampleRate);
  const bool pcm = f.tag == kFormatPcm && (f.bits == 8 || f.bits == 16 || f.bits == 24 || f.bits == 32);
  const bool flt = f.tag == kFormatFloat && f.bits == 32;
  if (!pcm && !flt)
    return "unsupported sample format (tag " + std::to_string(f.tag) + ", " + std::to_string(f.bits) + " bits)";
  const int frameBytes = f.channels * f.bits / 8;
  // Decode steps through tightly packed samples. A file that pads 24-bit stereo to 8 bytes a frame
  // instead of 6 would be read out of step, so it is refused.
  if (f.blockAlign != frameBytes)
    return "block align " + std::to_string(f.blockAlign) + " does not match " + std::to_string(frameBytes);

  clip.sampleRate = static_cast<int>(f.sampleRate);
  clip.channels = f.channels;
  // A trailing partial frame is dropped rather than refusing the whole file. The data chunk may come before
  // its format: counted here too.
  const uint64_t decoded = uint64_t{sampleBytes} / static_cast<uint64_t>(f.bits / 8) * sizeof(float);
  if (decoded > kMaxDecodedBytes)
    return "too long to decode (" + std::to_string(sampleBytes) + " bytes of samples would take " +
           std::to_string(decoded >> 20) + " MB as floats; the limit is " + std::to_string(kMaxDecodedBytes >> 20) +
           " MB)";
  // The division rounds down: 10 bytes of 4-byte frames give 2 frames.
  Decode(f, samples, sampleBytes / static_cast<size_t>(frameBytes), clip.samples);
  return std::nullopt;
}

void SetError(std::string* error, const std::string& who, const std::string& reason) {
  if (error) *error = who + ": " + reason;
}

}  // namespace

// A streamed clip has no decoded samples to count, so it uses the count stored at load. Otherwise
// 88200 stereo samples are 44100 frames.
size_t AudioClip::Frames() const {
  if (Streamed()) return streamFrames;
  return channels > 0 ? samples.size() / static_cast<size_t>(channels) : 0;
}

// Seconds, so 66150 frames at 44100 Hz last 1.5. A clip without a sample rate has length 0.
float AudioClip::Length() const {
  return sampleRate > 0 ? static_cast<float>(static_cast<double>(Frames()) / sampleRate) : 0.0f;
}

// Reads WAV data only. The samples are converted into the clip's own storage, so the caller's
// buffer is not needed afterwards.
std::shared_ptr<AudioClip> AudioClip::FromMemory(const uint8_t* data, size_t size, std::string name,
                                                 std::string* error) {
  auto clip = std::make_shared<AudioClip>();
  if (auto reason = Parse(data, size, *clip)) {
    SetError(error, name, *reason);
    return nullptr;
  }
  clip->name = std::move(name);
  return clip;
}

namespace {

// Reads a whole sound file; nullopt with *error set on failure.
std::optional<std::vector<uint8_t>> ReadSoundFile(const std::filesystem::path& file, std::string* error) {
  const std::string who = Log::Excerpt(file.string());
  std::error_code ec;
  // Asked before opening, so that an oversized file is refused before memory is set aside for it.
  const uintmax_t size = std::filesystem::file_size(file, ec);
  if (ec) {
    SetError(error, who, "cannot open: " + ec.message());
    return std::nullopt;
  }
  if (size > kMaxFileBytes) {
    SetError(error, who,
             "too large for a sound (" + std::to_string(size) + " bytes; the limit is " +
                 std::to_string(kMaxFileBytes) + ")");
    return std::nullopt;
  }
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    SetError(error, who, "cannot open");
    return std::nullopt;
  }
  std::vector<uint8_t> bytes;
  try {
    bytes.resize(static_cast<size_t>(size));
  } catch (const std::bad_alloc&) {
    SetError(error, who, "cannot be read (out of memory for " + std::to_string(size) + " bytes)");
    return std::nullopt;
  }
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // Catches a file that became shorter after its size was taken, as well as a failed read.
  if (static_cast<uintmax_t>(in.gcount()) != size) {
    SetError(error, who, "read failed");
    return std::nullopt;
  }
  return bytes;
}

}  // namespace

// Only the exact extension ".ogg" selects the Ogg loader; everything else is read as WAV.
std::shared_ptr<AudioClip> AudioClip::Load(const std::filesystem::path& file, std::string* error) {
  return file.extension() == ".ogg" ? LoadOgg(file, error) : LoadWav(file, error);
}

std::shared_ptr<AudioClip> AudioClip::LoadWav(const std::filesystem::path& file, std::string* error) {
  auto bytes = ReadSoundFile(file, error);
  if (!bytes) return nullptr;
  auto clip = std::make_shared<AudioClip>();
  if (auto reason = Parse(bytes->data(), bytes->size(), *clip)) {
    SetError(error, Log::Excerpt(file.string()), *reason);
    return nullptr;
  }
  clip->name = file.stem().string();
  return clip;
}

namespace {

// Streamed clips keep the very bytes that were read, without a copy.
std::shared_ptr<AudioClip> FromOgg(std::vector<uint8_t>&& bytes, std::string name, std::string* error,
                                   float streamLongerThan) {
  VorbisStream::Info info;
  if (auto reason = VorbisStream::Check(bytes.data(), bytes.size(), info)) {
    SetError(error, name, *reason);
    return nullptr;
  }
  auto clip = std::make_shared<AudioClip>();
  clip->name = std::move(name);
  clip->sampleRate = info.sampleRate;
  clip->channels = info.channels;
  // Strictly longer: with a limit of 10 seconds at 44100 Hz, 441000 frames are still decoded whole
  // and 441001 are streamed.
  if (static_cast<double>(info.frames) > static_cast<double>(streamLongerThan) * info.sampleRate) {
    clip->encoded = std::make_shared<const std::vector<uint8_t>>(std::move(bytes));
    clip->streamFrames = info.frames;
    clip->decoderBytes = info.decoderBytes;
  } else {
    // Worked out before decoding, so that too long a sound is refused without allocating its
    // samples. One minute of 48000 Hz stereo takes 23,040,000 bytes.
    const uint64_t decoded = uint64_t{info.frames} * static_cast<uint64_t>(info.channels) * sizeof(float);
    if (decoded > kMaxDecodedBytes) {
      SetError(error, clip->name,
               "too long to decode (" + std::to_string(decoded >> 20) + " MB as floats; the limit is " +
                   std::to_string(kMaxDecodedBytes >> 20) + " MB)");
      return nullptr;
    }
    clip->samples = VorbisStream::DecodeAll(bytes.data(), bytes.size(), info);
    // An empty result counts as failure here, unlike a WAV with an empty data chunk.
    if (clip->samples.empty()) {
      SetError(error, clip->name, "damaged: its audio does not decode");
      return nullptr;
    }
  }
  return clip;
}

}  // namespace

std::shared_ptr<AudioClip> AudioClip::LoadOgg(const std::filesystem::path& file, std::string* error) {
  auto bytes = ReadSoundFile(file, error);
  if (!bytes) return nullptr;
  // The full path serves as the name while errors may be reported; a loaded clip is then named by
  // the file name without its extension.
  auto clip = FromOgg(std::move(*bytes), file.string(), error, kStreamSeconds);
  if (clip) clip->name = file.stem().string();
  return clip;
}

std::shared_ptr<AudioClip> AudioClip::OggFromMemory(const uint8_t* data, size_t size, std::string name,
                                                    std::string* error, float streamLongerThan) {
  // A null pointer with a nonzero size must not reach the vector's range constructor. The bytes
  // are copied because a streamed clip keeps them after the call.
  if (data == nullptr) size = 0;
  return FromOgg(std::vector<uint8_t>(data, data + size), std::move(name), error, streamLongerThan);
}

}  // namespace bt
