#pragma once
#include <stdexcept>
#include <string>

namespace bt::synth {

// A score that cannot be rendered. what() is the whole diagnostic, "file:line: reason" (or "file: reason"
// when no line is to blame, line 0), so that the tool prints one line an editor can jump to.
class ScoreError : public std::runtime_error {
 public:
  ScoreError(const std::string& file, int line, const std::string& reason)
      : std::runtime_error(file + (line > 0 ? ":" + std::to_string(line) : std::string()) + ": " + reason),
        line_(line) {}

  int Line() const { return line_; }

 private:
  int line_;
};

}  // namespace bt::synth
