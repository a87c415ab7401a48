/*
 * Shortens outside text to bounded excerpts and writes lines to stderr and the sink. One mutex
 * covers the sink, the quiet flag and each whole write, so lines from several threads come out one
 * after another.
 */
#include "platform/engine/Log.h"

#include <cstdio>
#include <string>

namespace bt {
namespace {
Log::Sink& SinkRef() {
  static Log::Sink sink;
  return sink;
}
bool& QuietRef() {
  static bool quiet = false;
  return quiet;
}
}  // namespace

std::string Log::Excerpt(std::string_view text, std::size_t keep) {
  const bool cut = text.size() > keep;
  // text[n] is the first byte dropped: with keep 64 and a two-byte character at 63 and 64, n backs
  // up to 63.
  std::size_t n = cut ? keep : text.size();
  // Never half a UTF-8 character: back up over continuation bytes.
  if (cut)
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  std::string out(text.substr(0, n));
  for (char& c : out)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  if (cut) out += "... (" + std::to_string(text.size()) + " bytes)";
  return out;
}

std::string Log::Quote(std::string_view text) {
  if (text.size() <= kQuoteBytes) return "'" + Excerpt(text, kQuoteBytes) + "'";
  // Always cut here, so the length suffix exists; searching from the end skips any " (" in the
  // text itself.
  const std::string e = Excerpt(text, kQuoteBytes);
  // The length stays outside the quotes: 'first bytes...' (N bytes).
  const std::size_t paren = e.rfind(" (");
  return "'" + e.substr(0, paren) + "'" + e.substr(paren);
}

std::mutex& Log::Mutex() {
  static std::mutex m;
  return m;
}

void Log::Write(std::string_view line) {
  std::string cut;
  if (line.size() > kLineBytes) {
    cut = std::string(line.substr(0, kLineBytes)) + "... (" + std::to_string(line.size()) + " bytes)";
    line = cut;
  }
  std::lock_guard<std::mutex> lock(Mutex());
  if (!QuietRef()) std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
  // Runs with the mutex held: a sink must not call Write, SetSink or SetQuiet.
  if (SinkRef()) SinkRef()(line);
}

void Log::SetSink(Sink sink) {
  std::lock_guard<std::mutex> lock(Mutex());
  SinkRef() = std::move(sink);
}

void Log::SetQuiet(bool quiet) {
  std::lock_guard<std::mutex> lock(Mutex());
  QuietRef() = quiet;
}

}  // namespace bt
