#pragma once

#include <stdexcept>
#include <string>

namespace bt {

// A broken art source: the message is the one line the build prints, "<file>: <reason>".
class ArtError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace bt
