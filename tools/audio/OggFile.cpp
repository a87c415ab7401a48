/*
 * Turns mono float samples into an Ogg Vorbis stream in memory and can write it to disk. Encode
 * sets up libvorbis, emits three header packets, then feeds the samples in chunks; after each
 * chunk the finished blocks become packets, and full pages are appended to one string. Write wraps
 * this, adds the path to a failure and hands the bytes to WavFile.
 */
#include "OggFile.h"

#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <stdexcept>

#include "ToolError.h"
#include "WavFile.h"

namespace bt::synth {

namespace {

// Owns the encoder's state, so that every exit path clears it.
struct Encoder {
  vorbis_info info;
  vorbis_comment comment;
  vorbis_dsp_state dsp;
  vorbis_block block;
  ogg_stream_state stream;
  // Set once dsp, block and stream are initialised. If the encoder refuses the settings, those
  // three are still raw memory and the destructor has to skip them.
  bool dspReady = false;

  Encoder() {
    vorbis_info_init(&info);
    vorbis_comment_init(&comment);
  }
  ~Encoder() {
    if (dspReady) {
      // Teardown runs in reverse order of setup: the block refers to dsp and dsp refers to info,
      // so info goes last.
      ogg_stream_clear(&stream);
      vorbis_block_clear(&block);
      vorbis_dsp_clear(&dsp);
    }
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
  }
};

void Append(std::string& out, const ogg_page& page) {
  out.append(reinterpret_cast<const char*>(page.header), static_cast<size_t>(page.header_len));
  out.append(reinterpret_cast<const char*>(page.body), static_cast<size_t>(page.body_len));
}

}  // namespace

std::string OggFile::Encode(const std::vector<float>& samples, int sampleRate, float quality) {
  Encoder e;
  if (vorbis_encode_init_vbr(&e.info, 1, sampleRate, quality) != 0)
    throw std::runtime_error("the Vorbis encoder refuses rate " + std::to_string(sampleRate));
  vorbis_comment_add_tag(&e.comment, "ENCODER", "bt_synth");
  vorbis_analysis_init(&e.dsp, &e.info);
  vorbis_block_init(&e.dsp, &e.block);
  ogg_stream_init(&e.stream, 0x62744f67);  // a fixed serial keeps builds reproducible
  e.dspReady = true;

  std::string out;
  ogg_packet id, comments, codebooks;
  vorbis_analysis_headerout(&e.dsp, &e.comment, &id, &comments, &codebooks);
  ogg_stream_packetin(&e.stream, &id);
  ogg_stream_packetin(&e.stream, &comments);
  ogg_stream_packetin(&e.stream, &codebooks);
  ogg_page page;
  while (ogg_stream_flush(&e.stream, &page)) Append(out, page);  // audio starts on a page of its own

  auto drain = [&] {
    while (vorbis_analysis_blockout(&e.dsp, &e.block) == 1) {
      // The packet argument is null because packets come from the bitrate manager, which may hand
      // them out later than the block they belong to.
      vorbis_analysis(&e.block, nullptr);
      vorbis_bitrate_addblock(&e.block);
      ogg_packet packet;
      while (vorbis_bitrate_flushpacket(&e.dsp, &packet)) {
        ogg_stream_packetin(&e.stream, &packet);
        while (ogg_stream_pageout(&e.stream, &page)) Append(out, page);
      }
    }
  };
  constexpr size_t kChunk = 4096;
  for (size_t fed = 0; fed < samples.size(); fed += kChunk) {
    const size_t n = std::min(kChunk, samples.size() - fed);
    float** buffer = vorbis_analysis_buffer(&e.dsp, static_cast<int>(n));
    for (size_t i = 0; i < n; ++i) buffer[0][i] = std::clamp(samples[fed + i], -1.0f, 1.0f);
    // A count of 0 would mark the end of the stream. The loop condition keeps n at 1 or more, so
    // only the call after the loop does that.
    vorbis_analysis_wrote(&e.dsp, static_cast<int>(n));
    drain();
  }
  vorbis_analysis_wrote(&e.dsp, 0);  // the end: the last packet carries the true length
  drain();
  while (ogg_stream_flush(&e.stream, &page)) Append(out, page);
  return out;
}

void OggFile::Write(const std::string& path, const std::vector<float>& samples, int sampleRate, float quality) {
  std::string bytes;
  try {
    bytes = Encode(samples, sampleRate, quality);
  } catch (const std::exception& ex) { throw ToolError(path, ex.what()); }
  WavFile::WriteFile(path, bytes);
}

}  // namespace bt::synth
