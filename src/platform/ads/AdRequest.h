#pragma once
#include <string>
#include <vector>

namespace bt {

// What an ad load asks for. The builder is the one way to make one, as with the SDKs this stands in for.
// The game's players are small children: its requests say so (child-directed treatment, and a content
// rating for general audiences at most).
class AdRequest {
 public:
  class Builder {
   public:
    Builder& AddKeyword(std::string keyword) {
      keywords_.push_back(std::move(keyword));
      return *this;
    }
    Builder& TagForChildDirectedTreatment(bool on) {
      childDirected_ = on;
      return *this;
    }
    Builder& SetMaxAdContentRating(std::string rating) {
      maxAdContentRating_ = std::move(rating);
      return *this;
    }
    AdRequest Build() const { return AdRequest(keywords_, childDirected_, maxAdContentRating_); }

   private:
    std::vector<std::string> keywords_;
    bool childDirected_ = false;
    std::string maxAdContentRating_;
  };

  // The rating for general audiences, the one suitable for children.
  static constexpr const char* kRatingG = "G";

  const std::vector<std::string>& Keywords() const { return keywords_; }
  bool IsDefault() const { return keywords_.empty() && !childDirected_ && maxAdContentRating_.empty(); }
  bool ChildDirected() const { return childDirected_; }
  const std::string& MaxAdContentRating() const { return maxAdContentRating_; }
  // How the request reads in a log line: "child-directed, rating G".
  std::string Describe() const {
    std::string s = childDirected_ ? "child-directed" : "not child-directed";
    s += ", rating " + (maxAdContentRating_.empty() ? std::string("unset") : maxAdContentRating_);
    return s;
  }

 private:
  AdRequest(std::vector<std::string> keywords, bool childDirected, std::string rating)
      : keywords_(std::move(keywords)), childDirected_(childDirected), maxAdContentRating_(std::move(rating)) {}
  std::vector<std::string> keywords_;
  bool childDirected_ = false;
  std::string maxAdContentRating_;
};

}  // namespace bt
