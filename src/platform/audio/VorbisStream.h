#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct stb_vorbis;

namespace bt {

struct AudioClip;

// Decodes an Ogg Vorbis clip a little ahead of the mixer. Frames are numbered from the start of the first
// pass through the song, so when it loops the second pass begins at frame Frames(), the third at twice that:
// a loop point is nothing special to the reader. Every pass holds exactly the song's frames, whatever the
// decoder gives back (its padding is cut, a short stream is filled with silence).
// Not thread-safe: the mixer calls it under its lock. Only Open and the destructor allocate.
class VorbisStream {
 public:
  static constexpr uint64_t kCapacity = 16384;  // frames held decoded, 0.37 s at 44.1 kHz

  struct Info {
    int channels = 0;
    int sampleRate = 0;
    size_t frames = 0;        // the song's length, from the last page's position
    size_t decoderBytes = 0;  // what one decoder of it needs
  };
  // Checks a whole Ogg Vorbis file: page structure and checksums, one logical stream that starts and
  // ends, headers the decoder accepts. Returns the reason when it is refused.
  static std::optional<std::string> Check(const uint8_t* data, size_t size, Info& info);
  // Ogg's page checksum over a whole page (its own checksum field counts as zero).
  static uint32_t PageChecksum(const uint8_t* page, size_t size);
  // Decodes a checked file whole; fewer frames than info.frames only if the audio packets are damaged.
  static std::vector<float> DecodeAll(const uint8_t* data, size_t size, const Info& info);

  // nullptr when the clip is not streamed or its bytes do not open.
  static std::unique_ptr<VorbisStream> Open(const AudioClip& clip);
  ~VorbisStream();
  VorbisStream(const VorbisStream&) = delete;
  VorbisStream& operator=(const VorbisStream&) = delete;

  void Seek(uint64_t frame);  // decoding restarts here; everything held is dropped
  // Decodes until `frame` is held (or the ring is full, or, without loop, the song has ended).
  bool Fill(uint64_t frame, bool loop);
  void Drop(uint64_t before);  // frames before this are no longer needed
  bool Holds(uint64_t frame) const { return frame >= begin_ && frame < end_; }
  const float* At(uint64_t frame) const {  // Holds(frame) must be true; Channels() floats
    return ring_.data() + static_cast<size_t>(frame % kCapacity) * static_cast<size_t>(channels_);
  }
  int Channels() const { return channels_; }
  uint64_t Begin() const { return begin_; }
  uint64_t End() const { return end_; }

 private:
  VorbisStream() = default;
  std::vector<char> memory_;  // everything the decoder allocates
  stb_vorbis* decoder_ = nullptr;
  std::shared_ptr<const std::vector<uint8_t>> bytes_;  // the decoder reads them in place
  int channels_ = 1;
  uint64_t frames_ = 0;
  std::vector<float> ring_;
  uint64_t begin_ = 0, end_ = 0;  // frames held: [begin_, end_)
  uint64_t passStart_ = 0;        // first frame of the pass the decoder is in
  float** pending_ = nullptr;     // decoded by the last packet and not yet copied into the ring
  int pendingChannels_ = 0;
  int pendingOffset_ = 0, pendingLeft_ = 0;
  uint64_t skip_ = 0;  // decoded frames still to pass over after a seek
  bool decoderDone_ = false;
};

}  // namespace bt
