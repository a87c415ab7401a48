#pragma once
#include <string>
#include <vector>

namespace bt {

// What an ad load asks for. The game only ever builds the default request (nothing added); the builder is
// the one way to make one, as with the SDKs this stands in for.
class AdRequest {
 public:
  class Builder {
   public:
    Builder& AddKeyword(std::string keyword) {
      keywords_.push_back(std::move(keyword));
      return *this;
    }
    AdRequest Build() const { return AdRequest(keywords_); }

   private:
    std::vector<std::string> keywords_;
  };

  const std::vector<std::string>& Keywords() const { return keywords_; }
  bool IsDefault() const { return keywords_.empty(); }

 private:
  explicit AdRequest(std::vector<std::string> keywords) : keywords_(std::move(keywords)) {}
  std::vector<std::string> keywords_;
};

}  // namespace bt
