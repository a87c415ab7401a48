#pragma once

namespace bt {

// What an ad load asks for. The game only ever asks for the default request; the builder is the one way to
// make one, as with the SDKs this stands in for.
class AdRequest {
 public:
  class Builder {
   public:
    AdRequest Build() const { return AdRequest(); }
  };

 private:
  AdRequest() = default;
};

}  // namespace bt
