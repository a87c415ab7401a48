// bt_animals: builds the animal templates and their shared clips into the resource store.
//
//   bt_animals <art-folder> <clip-folder> <res-folder>
//
// A broken source prints one line "<file>: <reason>" and exits with 1, writing nothing.
#include <iostream>

#include "AnimalBuild.h"
#include "ToolError.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: bt_animals <art-folder> <clip-folder> <res-folder>\n";
    return 2;
  }
  try {
    bt::AnimalBuild::Run(argv[1], argv[2], argv[3]);
  } catch (const bt::ToolError& e) {
    std::cerr << e.what() << "\n";
    return 1;
  } catch (const std::exception& e) {
    std::cerr << argv[1] << ": " << e.what() << "\n";
    return 1;
  }
  return 0;
}
