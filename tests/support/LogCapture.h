#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/Log.h"

namespace bt::test {

// Collects the log lines written while it lives, and keeps them off stderr.
struct LogCapture {
  std::vector<std::string> lines;
  LogCapture() {
    Log::SetQuiet(true);
    Log::SetSink([this](std::string_view l) { lines.emplace_back(l); });
  }
  ~LogCapture() {
    Log::SetSink(nullptr);
    Log::SetQuiet(false);
  }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;
};

}  // namespace bt::test
