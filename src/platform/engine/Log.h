#pragma once
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

namespace bt {

// The engine's log. Thread-safe: the ad SDK writes from its own thread.
// Every line goes to stderr (unless quiet) and to the sink, which the headless runner turns into transcript lines.
class Log {
 public:
  using Sink = std::function<void(std::string_view line)>;

  static void Write(std::string_view line);
  // Sets the sink; pass nullptr to remove it.
  static void SetSink(Sink sink);
  static void SetQuiet(bool quiet);

 private:
  static std::mutex& Mutex();
};

}  // namespace bt
