/*
 * Validates an Ogg Vorbis file held in memory, then decodes it either whole or a little at a time.
 * Check walks the pages, assembles the three header packets and tests them before the decoder
 * opens the data, and leaves the length, format and decoder memory size in Info. DecodeAll uses
 * that Info to return all samples at once. A stream from Open instead keeps a ring of frames: Seek
 * sets the place, Fill decodes forward until a frame is present, and Drop gives room back. Ring
 * positions are absolute frames that go on counting through the passes of a loop.
 */
#include "platform/audio/VorbisStream.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/audio/AudioClip.h"

// The decoder itself: stb_vorbis from the system's stb package, compiled here once. It reads from memory
// only, which also builds for the browser.
#define STB_VORBIS_NO_STDIO
#define STB_VORBIS_NO_PUSHDATA_API
#include <stb/stb_vorbis.h>

namespace bt {
namespace {

constexpr uint32_t kMaxSampleRate = 768000;
// 64 bits wide so that the longest length, 768000 * 86400 = 66,355,200,000 frames, does not wrap
// when Check multiplies.
constexpr uint64_t kMaxSeconds = 24 * 3600;

// Little-endian, read byte by byte so that p needs no alignment. The casts come before the shifts
// because a byte of 128 or more shifted by 24 would not fit an int.
uint32_t U32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

uint64_t U64(const uint8_t* p) { return static_cast<uint64_t>(U32(p)) | (static_cast<uint64_t>(U32(p + 4)) << 32); }

// Ogg's page checksum: CRC-32, polynomial 0x04c11db7, not reflected, over the page with its own field zeroed.
const std::array<uint32_t, 256>& CrcTable() {
  // Built once, on the first call; the language makes this initialisation safe between threads.
  static const std::array<uint32_t, 256> table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
      // Entry i is the remainder of byte i in the top bits. For i = 1 seven shifts bring the bit
      // to 0x80000000, and the eighth pushes it out and leaves 0x04c11db7.
      uint32_t r = i << 24;
      for (int k = 0; k < 8; ++k) r = (r & 0x80000000u) ? (r << 1) ^ 0x04c11db7u : r << 1;
      t[i] = r;
    }
    return t;
  }();
  return table;
}

}  // namespace

uint32_t VorbisStream::PageChecksum(const uint8_t* page, size_t size) {
  const auto& t = CrcTable();
  uint32_t crc = 0;
  for (size_t i = 0; i < size; ++i) {
    // Bytes 22 to 25 hold the stored checksum and count as zero, so a page can be summed in place
    // without a copy.
    const uint8_t b = (i >= 22 && i < 26) ? 0 : page[i];
    crc = (crc << 8) ^ t[((crc >> 24) ^ b) & 0xff];
  }
  return crc;
}

namespace {

// Decoder output of a damaged packet can be anything; the mixer only ever sees -1..1.
float Clean(float v) {
  // The negated test also catches NaN, which fails every comparison: it enters here, is not below
  // -1 and becomes 0. The infinities become -1 and 1.
  if (!(v >= -1.0f)) return v < -1.0f ? -1.0f : 0.0f;
  return v > 1.0f ? 1.0f : v;
}

// The decoder allocates only inside the buffer it is given: nothing on the audio thread, and nothing left
// behind when it refuses a file half-way through its headers.
stb_vorbis* OpenDecoder(const uint8_t* data, size_t size, std::vector<char>& memory, int* error) {
  // The decoder takes its sizes as int. A refusal here leaves *error as the caller set it, so
  // Check reports error 0 and does not try again with more memory.
  if (size > static_cast<size_t>(INT_MAX) || memory.size() > static_cast<size_t>(INT_MAX)) return nullptr;
  // The decoder lives inside this buffer, so the vector must outlive it and must not be resized
  // while it is open.
  stb_vorbis_alloc alloc{memory.data(), static_cast<int>(memory.size())};
  return stb_vorbis_open_memory(data, static_cast<int>(size), error, &alloc);
}

// Vorbis packs its setup header least significant bit first.
class BitReader {
 public:
  // Keeps a reference, so the string must outlive the reader. The start is in bytes and must not
  // lie past the end, or the unsigned count of remaining bits would wrap.
  explicit BitReader(const std::string& b, size_t from) : b_(b), bit_(from * 8) {}
  bool Read(int n, uint32_t& out) {
    out = 0;
    if (n < 0 || n > 32 || b_.size() * 8 - bit_ < static_cast<size_t>(n)) return false;
    // The first bit read becomes the lowest bit of out: from the byte 0xB4, Read(4) gives 4 and
    // the next Read(4) gives 11.
    for (int i = 0; i < n; ++i, ++bit_) out |= uint32_t{(static_cast<uint8_t>(b_[bit_ / 8]) >> (bit_ % 8)) & 1u} << i;
    return true;
  }
  bool Skip(uint64_t n) {
    // Compared with what is left before adding, so a huge n cannot wrap the position.
    if (b_.size() * 8 - bit_ < n) return false;
    bit_ += static_cast<size_t>(n);
    return true;
  }

 private:
  const std::string& b_;
  size_t bit_;
};

// The number of bits needed to write v: 0 gives 0, 5 gives 3, 8 gives 4.
int BitsFor(uint32_t v) {
  int n = 0;
  for (; v; v >>= 1) ++n;
  return n;
}

// The codebooks of the setup header. The decoder sizes a lattice codebook with floating-point powers of its
// dimension, which leave the range of int for a dimension no encoder writes; such a file is refused here.
std::optional<std::string> CheckCodebooks(const std::string& setup) {
  const std::string bad = "damaged: a Vorbis codebook is not valid";
  BitReader r(setup, 7);
  uint32_t count = 0;
  if (!r.Read(8, count)) return bad;
  // The header stores the number of books less one, hence <=.
  for (uint32_t book = 0; book <= count; ++book) {
    uint32_t sync = 0, dims = 0, entries = 0, ordered = 0, v = 0;
    if (!r.Read(24, sync) || sync != 0x564342 || !r.Read(16, dims) || !r.Read(24, entries) || !r.Read(1, ordered))
      return bad;
    if (ordered) {
      uint32_t length = 0;
      if (!r.Read(5, length)) return bad;
      // Each count says how many entries share the current length, in just enough bits for the
      // entries left: with 8 left it takes 4 bits, and after a count of 3 the next takes 3. A
      // count of 0 makes no progress, so the limit on length also ends the loop.
      for (uint32_t at = 0; at < entries; ++length) {
        if (length > 32 || !r.Read(BitsFor(entries - at), v) || v > entries - at) return bad;
        at += v;
      }
    } else {
      uint32_t sparse = 0;
      if (!r.Read(1, sparse)) return bad;
      // In a sparse book a flag bit precedes each entry, and an unused entry has no length after
      // it.
      for (uint32_t e = 0; e < entries; ++e) {
        uint32_t used = 1;
        if ((sparse && !r.Read(1, used)) || (used && !r.Read(5, v))) return bad;
      }
    }
    uint32_t type = 0;
    if (!r.Read(4, type) || type > 2) return bad;
    if (type == 0) continue;
    uint32_t valueBits = 0;
    if (!r.Skip(64) || !r.Read(4, valueBits) || !r.Skip(1)) return bad;
    uint64_t values = 0;
    if (type == 1) {
      // A dimension above 30 could not pass the test below: even 2^31 is beyond INT_MAX.
      if (dims == 0 || dims > 30 || entries == 0) return bad;
      // The largest n with n^dims <= entries; the decoder also forms (n+1)^dims as an int.
      const auto power = [dims](uint64_t base) {
        // Stopping once p passes INT_MAX keeps the product inside 64 bits. The comparisons stay
        // right, since entries has only 24 bits.
        uint64_t p = 1;
        for (uint32_t d = 0; d < dims && p <= INT_MAX; ++d) p *= base;
        return p;
      };
      // With 81 entries of 4 dimensions n ends at 3, as 3^4 = 81 fits and 4^4 = 256 does not. One
      // dimension is answered directly, because counting up could take millions of steps.
      uint64_t n = 1;
      if (dims == 1) {
        n = entries;
      } else {
        while (power(n + 1) <= entries) ++n;
      }
      // 1048576 entries of 20 dimensions give n = 2, but 3^20 = 3486784401 is more than an int
      // holds, so the file is refused.
      if (power(n + 1) > INT_MAX) return bad;
      values = n;
    } else {
      values = uint64_t{entries} * dims;
    }
    // The header stores the width of a value less one.
    if (!r.Skip(values * (valueBits + 1))) return bad;
  }
  return std::nullopt;
}

// The identification and comment headers, checked here because the decoder trusts their lengths and counts
// (a crafted comment count makes it write outside what it allocated). Packets are whole here.
std::optional<std::string> CheckHeaders(const std::vector<std::string>& packets) {
  if (packets.size() < 3) return "damaged: the Vorbis headers are incomplete";
  const std::string& id = packets[0];
  if (id.size() < 30 || id.compare(0, 7, "\x01vorbis") != 0) return "damaged: no Vorbis identification header";
  const auto u8 = [](const std::string& b, size_t i) { return static_cast<uint8_t>(b[i]); };
  const auto u32 = [&](const std::string& b, size_t i) {
    return uint32_t{u8(b, i)} | uint32_t{u8(b, i + 1)} << 8 | uint32_t{u8(b, i + 2)} << 16 |
           uint32_t{u8(b, i + 3)} << 24;
  };
  // The two block sizes as powers of two: 0xB8 means 2^8 = 256 and 2^11 = 2048.
  const int small = u8(id, 28) & 15, large = u8(id, 28) >> 4;
  if (u32(id, 7) != 0 || small < 6 || large > 13 || small > large || !(u8(id, 29) & 1))
    return "damaged: the Vorbis identification header is not valid";
  const std::string& c = packets[1];
  if (c.size() < 7 || c.compare(0, 7, "\x03vorbis") != 0) return "damaged: no Vorbis comment header";
  size_t at = 7;
  // at never passes the end, so the subtraction cannot wrap, and a length from the file is
  // compared before it is added.
  const auto take = [&](size_t n) {
    if (n > c.size() - at) return false;
    at += n;
    return true;
  };
  // The order matters: each take(4) steps over a length field, and only if it succeeds does u32
  // read that field at at - 4.
  if (!take(4) || !take(u32(c, at - 4)) || !take(4)) return "damaged: the Vorbis comment header is cut short";
  const uint32_t count = u32(c, at - 4);
  // Every comment needs at least its 4-byte length, so 40 remaining bytes can hold no more than
  // 10.
  if (count > (c.size() - at) / 4) return "damaged: the Vorbis comment header is cut short";
  for (uint32_t i = 0; i < count; ++i)
    if (!take(4) || !take(u32(c, at - 4))) return "damaged: the Vorbis comment header is cut short";
  if (!take(1) || !(u8(c, at - 1) & 1)) return "damaged: the Vorbis comment header is not valid";
  if (packets[2].size() < 7 || packets[2].compare(0, 7, "\x05vorbis") != 0) return "damaged: no Vorbis setup header";
  return CheckCodebooks(packets[2]);
}

}  // namespace

// Returns the reason for a refusal, or nullopt when the file is accepted. Info is complete only in
// the second case: decoderBytes is already written when a later test refuses.
std::optional<std::string> VorbisStream::Check(const uint8_t* data, size_t size, Info& info) {
  if (data == nullptr || size < 27) return "too short for an Ogg file";
  if (std::memcmp(data, "OggS", 4) != 0) return "not an Ogg file";
  size_t pos = 0;
  uint32_t pages = 0, serial = 0;
  uint64_t granule = 0;
  bool ended = false;
  std::vector<std::string> headers(1);  // the first three packets, assembled from their segments
  while (pos < size) {
    const std::string page = "page " + std::to_string(pages);
    const uint8_t* p = data + pos;
    const size_t left = size - pos;
    if (ended) {
      if (left >= 27 && std::memcmp(p, "OggS", 4) == 0 && (p[5] & 2))
        return "more than one stream in the file (chained or multiplexed Ogg is not supported)";
      return "damaged: data after the last page";
    }
    if (left < 27) return "truncated: " + page + " is cut short";
    if (std::memcmp(p, "OggS", 4) != 0) return "damaged: " + page + " does not start with OggS";
    if (p[4] != 0) return "unsupported Ogg version " + std::to_string(p[4]);
    const size_t segments = p[26];
    if (left < 27 + segments) return "truncated: " + page + " is cut short";
    size_t body = 0;
    // The body's size is the sum of the segment table, at most 255 * 255 = 65025 bytes.
    for (size_t i = 0; i < segments; ++i) body += p[27 + i];
    const size_t pageSize = 27 + segments + body;
    if (left < pageSize) return "truncated: " + page + " is cut short";
    if (PageChecksum(p, pageSize) != U32(p + 22)) return "damaged: " + page + " fails its checksum";
    const uint8_t type = p[5];
    if (pages == 0) {
      if (!(type & 2)) return "damaged: the first page does not begin a stream";
      serial = U32(p + 14);
    } else if ((type & 2) || U32(p + 14) != serial) {
      return "more than one stream in the file (chained or multiplexed Ogg is not supported)";
    }
    if (U32(p + 18) != pages) return "damaged: " + page + " is missing or out of order";
    // A packet of 600 bytes comes as segments of 255, 255 and 90; one of 510 ends with a segment
    // of 0. The last string stays open from page to page, so a packet may span several. A fourth
    // string means that three packets are whole. off must move before i, as it needs the current
    // segment's size.
    for (size_t i = 0, off = 27 + segments; i < segments && headers.size() <= 3; off += p[27 + i], ++i) {
      headers.back().append(reinterpret_cast<const char*>(p + off), p[27 + i]);
      if (p[27 + i] < 255) headers.emplace_back();  // a segment under 255 bytes ends its packet
    }
    // The position after the last packet that ends on this page; the final one kept is the
    // stream's length in frames.
    const uint64_t g = U64(p + 6);
    if (g != ~uint64_t{0}) granule = g;  // all ones: no packet ends on this page
    ended = (type & 4) != 0;
    pos += pageSize;
    ++pages;
  }
  if (!ended) return "truncated: the stream has no last page";
  headers.resize(std::min<size_t>(headers.size(), 3));
  if (auto bad = CheckHeaders(headers)) return bad;

  int error = 0;
  std::vector<char> memory(size_t{1} << 19);
  stb_vorbis* v = OpenDecoder(data, size, memory, &error);
  // Only a lack of memory is worth a second try, with 8 MiB instead of 512 KiB.
  if (!v && error == VORBIS_outofmem) {
    memory.assign(size_t{1} << 23, 0);
    v = OpenDecoder(data, size, memory, &error);
  }
  if (!v) return "not a Vorbis stream the decoder accepts (error " + std::to_string(error) + ")";
  const stb_vorbis_info vi = stb_vorbis_get_info(v);
  stb_vorbis_close(v);
  // Setup and decoding use their temporary memory at different times, so the larger of the two is
  // enough.
  info.decoderBytes =
      vi.setup_memory_required + std::max(vi.setup_temp_memory_required, vi.temp_memory_required) + (size_t{64} << 10);
  if (vi.channels != 1 && vi.channels != 2) return "unsupported channel count " + std::to_string(vi.channels);
  if (vi.sample_rate == 0 || vi.sample_rate > kMaxSampleRate)
    return "unsupported sample rate " + std::to_string(vi.sample_rate);
  if (granule == 0) return "no audio in the stream";
  if (granule > kMaxSeconds * vi.sample_rate) return "implausible length of " + std::to_string(granule) + " frames";
  // Counted in size_t from here on: on a 32-bit processor a day at 96 kHz would wrap to a few frames.
  if (granule > SIZE_MAX) return "too long for this processor (" + std::to_string(granule) + " frames)";
  info.channels = vi.channels;
  info.sampleRate = static_cast<int>(vi.sample_rate);
  info.frames = static_cast<size_t>(granule);
  return std::nullopt;
}

// Returns interleaved samples: none if the decoder does not open, and fewer than info.frames if it
// stops early.
std::vector<float> VorbisStream::DecodeAll(const uint8_t* data, size_t size, const Info& info) {
  std::vector<float> out;
  int error = 0;
  std::vector<char> memory(info.decoderBytes);
  stb_vorbis* v = OpenDecoder(data, size, memory, &error);
  if (!v) return out;
  const size_t channels = static_cast<size_t>(info.channels);
  size_t frames = 0;
  for (;;) {
    int ch = 0;
    float** pcm = nullptr;
    const int got = stb_vorbis_get_frame_float(v, &ch, &pcm);
    if (got <= 0) break;
    // Trims the last block: with 960 of 1000 frames done, a block of 128 gives 40.
    const size_t take = std::min(static_cast<size_t>(got), info.frames - frames);
    out.resize((frames + take) * channels);
    for (size_t i = 0; i < take; ++i)
      for (size_t c = 0; c < channels; ++c)
        out[(frames + i) * channels + c] = Clean(pcm[std::min<int>(static_cast<int>(c), ch - 1)][i]);
    frames += take;
    if (frames == info.frames) break;  // the rest is the encoder's padding
  }
  stb_vorbis_close(v);
  return out;
}

std::unique_ptr<VorbisStream> VorbisStream::Open(const AudioClip& clip) {
  if (!clip.Streamed() || clip.streamFrames == 0 || clip.channels < 1 || clip.channels > 2) return nullptr;
  std::unique_ptr<VorbisStream> s(new VorbisStream());
  // Sized once before the decoder opens, since the decoder's own state lies in it.
  s->memory_.assign(clip.decoderBytes, 0);
  int error = 0;
  stb_vorbis* v = OpenDecoder(clip.encoded->data(), clip.encoded->size(), s->memory_, &error);
  if (!v) return nullptr;
  s->decoder_ = v;
  // The decoder goes on reading the encoded bytes for as long as it is open.
  s->bytes_ = clip.encoded;
  s->channels_ = clip.channels;
  s->frames_ = clip.streamFrames;
  s->ring_.assign(static_cast<size_t>(kCapacity) * static_cast<size_t>(clip.channels), 0.0f);
  return s;
}

VorbisStream::~VorbisStream() {
  if (decoder_) stb_vorbis_close(decoder_);
}

// Empties the ring and restarts the decoder, but decodes nothing yet; Fill discards the frames
// counted in skip_. With 1000 frames to a pass, frame 2300 gives passStart_ 2000 and skip_ 300.
void VorbisStream::Seek(uint64_t frame) {
  passStart_ = frame / frames_ * frames_;
  begin_ = end_ = frame;
  pendingLeft_ = 0;
  // From the start and decoded up to the place: the decoder's own seek lands off the sample here, and a
  // song is only ever moved far at a scene change, if at all.
  skip_ = frame - passStart_;
  // If the restart fails the stream counts as ended, and Fill supplies silence.
  decoderDone_ = !stb_vorbis_seek_start(decoder_);
}

void VorbisStream::Drop(uint64_t before) {
  // Never moves back and never passes end_, so end_ - begin_ stays a valid count of the frames
  // held.
  if (before > begin_) begin_ = std::min(before, end_);
}

// Returns true once frame lies before end_, and false when the ring is full or a pass ends without
// loop. Each turn takes one step: start the next pass, discard, decode a block, or copy.
bool VorbisStream::Fill(uint64_t frame, bool loop) {
  const size_t channels = static_cast<size_t>(channels_);
  while (end_ <= frame) {
    const uint64_t room = kCapacity - (end_ - begin_);
    if (room == 0) return false;
    const uint64_t inPass = end_ - passStart_;
    if (inPass >= frames_) {
      if (!loop) return false;
      passStart_ += frames_;
      pendingLeft_ = 0;  // the encoder's padding
      skip_ = 0;
      decoderDone_ = !stb_vorbis_seek_start(decoder_);
      continue;
    }
    const uint64_t passLeft = frames_ - inPass;
    if (decoderDone_) skip_ = 0;
    // With 300 frames to skip and blocks of 128, two blocks go entirely and the third loses 44,
    // leaving 84 to copy.
    if (skip_ > 0 && pendingLeft_ > 0) {
      const int d = static_cast<int>(std::min<uint64_t>(skip_, static_cast<uint64_t>(pendingLeft_)));
      pendingOffset_ += d;
      pendingLeft_ -= d;
      skip_ -= static_cast<uint64_t>(d);
      continue;
    }
    // pending_ points into the decoder's own buffers, which the next decode overwrites, so a new
    // block is fetched only when the last is used up.
    if (pendingLeft_ == 0 && !decoderDone_) {
      int ch = 0;
      const int got = stb_vorbis_get_frame_float(decoder_, &ch, &pending_);
      if (got <= 0 || ch < 1) {
        decoderDone_ = true;
      } else {
        pendingChannels_ = ch;
        pendingOffset_ = 0;
        pendingLeft_ = got;
      }
      continue;
    }
    // All three limits are above zero here, so every copy advances end_. Once the decoder has
    // ended, silence fills the rest of the pass and the loop keeps its length.
    const uint64_t n = std::min({room, passLeft, decoderDone_ ? passLeft : static_cast<uint64_t>(pendingLeft_)});
    for (uint64_t i = 0; i < n; ++i) {
      // Frame f always lies in slot f % kCapacity, and room keeps new frames from overwriting
      // those not yet dropped.
      float* dst = ring_.data() + static_cast<size_t>((end_ + i) % kCapacity) * channels;
      for (size_t c = 0; c < channels; ++c)
        dst[c] = decoderDone_ ? 0.0f
                              : Clean(pending_[std::min<int>(static_cast<int>(c), pendingChannels_ - 1)]
                                              [pendingOffset_ + static_cast<int>(i)]);
    }
    if (!decoderDone_) {
      pendingOffset_ += static_cast<int>(n);
      pendingLeft_ -= static_cast<int>(n);
    }
    end_ += n;
  }
  return true;
}

}  // namespace bt
