// Zip archives read from memory: the first entry (the licence text) and the listing of a package, with
// every filter and the renamed top folder. Nothing is written.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "deploy/zip_extract.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace orvo;
  fuzz::UseTemporaryPlatform();
  deploy::ReadFirstZipEntry(data, size);
  std::vector<std::string> names;
  deploy::ListZipInMemory(data, size, &names);
  names.clear();
  deploy::ListZipInMemory(data, size, &names, deploy::kAllEntries, "Product");
  names.clear();
  deploy::ListZipInMemory(data, size, &names, ".exe");
  for (const std::string& name : names) deploy::LinkStaysInside(name, name);
  return 0;
}
