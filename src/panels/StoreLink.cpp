/*
 * Joins configured values into outbound links; a failure comes back as an empty string with a
 * reason the caller can log.
 */
#include "panels/StoreLink.h"

#include "platform/engine/Config.h"

namespace bt {

bool StoreLink::IsPackageName(std::string_view id) {
  // A dot may stand inside the name but not at either end.
  if (id.empty() || id.front() == '.' || id.back() == '.') return false;
  for (char c : id) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '.';
    if (!ok) return false;
  }
  return true;
}

std::string StoreLink::ForPackage(std::string_view packageId, std::string* reason) {
  const std::string base = Config::Instance().GetString("links.storeBase");
  std::string why;
  // The first failing check gives the reason.
  if (packageId.empty()) why = "no package identifier configured";
  else if (base.empty()) why = "no store link configured (links.storeBase)";
  else if (!IsPackageName(packageId)) why = "the configured package identifier is not a package name";
  if (!why.empty()) {
    if (reason) *reason = why;
    return {};
  }
  // Nothing is put in between, so the configured base must end right where the identifier begins.
  return base + std::string(packageId);
}

std::string StoreLink::Homepage(std::string* reason) {
  std::string link = Config::Instance().GetString("links.homepage");
  if (link.empty() && reason) *reason = "no homepage configured (links.homepage)";
  return link;
}

}  // namespace bt
