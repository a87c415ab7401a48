#pragma once
#include <string>

namespace bt {

// What an ad load asks for. The builder is the one way to make one, as with the SDKs this stands in for.
// The game's players are small children: its requests say so (child-directed treatment, and a content
// rating for general audiences at most).
class AdRequest {
 public:
  class Builder {
   public:
    Builder& TagForChildDirectedTreatment(bool on) {
      childDirected_ = on;
      return *this;
    }
    Builder& SetMaxAdContentRating(std::string rating) {
      maxAdContentRating_ = std::move(rating);
      return *this;
    }
    AdRequest Build() const { return AdRequest(childDirected_, maxAdContentRating_); }

   private:
    bool childDirected_ = false;
    std::string maxAdContentRating_;
  };

  // The rating for general audiences, the one suitable for children.
  static constexpr const char* kRatingG = "G";

  bool ChildDirected() const { return childDirected_; }
  const std::string& MaxAdContentRating() const { return maxAdContentRating_; }
  // How the request reads in a log line: "child-directed, rating G".
  std::string Describe() const {
    std::string s = childDirected_ ? "child-directed" : "not child-directed";
    s += ", rating " + (maxAdContentRating_.empty() ? std::string("unset") : maxAdContentRating_);
    return s;
  }

 private:
  AdRequest(bool childDirected, std::string rating)
      : childDirected_(childDirected), maxAdContentRating_(std::move(rating)) {}
  bool childDirected_ = false;
  std::string maxAdContentRating_;
};

}  // namespace bt
