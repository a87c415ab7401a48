#pragma once

#include <stdexcept>
#include <string>

namespace bt {

// A broken animal source: the message is the one line the build prints, "<file>: <reason>".
class AnimalError : public std::runtime_error {
 public:
  AnimalError(const std::string& file, const std::string& reason) : std::runtime_error(file + ": " + reason) {}
};

}  // namespace bt
