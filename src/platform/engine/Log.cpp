/*
 * Sends log lines to stderr and an optional sink; one mutex guards both settings and is held for
 * the whole write.
 */
#include "platform/engine/Log.h"

#include <cstdio>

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

std::mutex& Log::Mutex() {
  static std::mutex m;
  return m;
}

void Log::Write(std::string_view line) {
  std::lock_guard<std::mutex> lock(Mutex());
  if (!QuietRef()) std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
  // Runs with the mutex held, so a sink that logs would lock it twice.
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
