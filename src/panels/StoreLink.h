#pragma once
#include <string>
#include <string_view>

namespace bt {

// Outbound links of the panels, built from the configuration ("links.storeBase", "links.homepage").
class StoreLink {
 public:
  // The store's app-details page of a package; empty, with the reason, when the store base or the package
  // identifier is not configured or the identifier is not a package name.
  static std::string ForPackage(std::string_view packageId, std::string* reason);
  // The maker's homepage; empty, with the reason, when not configured.
  static std::string Homepage(std::string* reason);
  // Letters, digits, '_' and '.', as package names are: nothing that could change the link's meaning.
  static bool IsPackageName(std::string_view id);
};

}  // namespace bt
