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
  // Outside input (a name, a path, a value, a script line) quoted in a line: whole when short, else its
  // first bytes and its length, so that no content can make a line of megabytes. Control bytes read '?'.
  static constexpr std::size_t kQuoteBytes = 64;
  // A path or a whole line keeps more: ours are long, and still far from megabytes.
  static constexpr std::size_t kExcerptBytes = 256;
  // Longer lines are cut to their start and length, whatever wrote them.
  static constexpr std::size_t kLineBytes = 4096;

  // "'text'", or "'first bytes...' (N bytes)".
  static std::string Quote(std::string_view text);
  // The same without the quotes: for a path that starts a line.
  static std::string Excerpt(std::string_view text, std::size_t keep = kExcerptBytes);

  using Sink = std::function<void(std::string_view line)>;

  static void Write(std::string_view line);
  // Sets the sink; pass nullptr to remove it.
  static void SetSink(Sink sink);
  static void SetQuiet(bool quiet);

 private:
  static std::mutex& Mutex();
};

}  // namespace bt
