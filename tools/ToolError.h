#pragma once

#include <stdexcept>
#include <string>

namespace bt {

// A broken asset source. what() is the one line the tool prints, "<file>: <reason>", or "<file>:<line>: <reason>"
// when a line is to blame, so that an editor can jump to it.
class ToolError : public std::runtime_error {
 public:
  ToolError(const std::string& file, const std::string& reason) : std::runtime_error(file + ": " + reason) {}
  ToolError(const std::string& file, int line, const std::string& reason)
      : std::runtime_error(file + (line > 0 ? ":" + std::to_string(line) : std::string()) + ": " + reason) {}
};

}  // namespace bt
