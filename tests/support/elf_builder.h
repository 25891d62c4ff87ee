// Small ELF files for tests: a header, a section-name table and one named section holding the given bytes
// (the form in which a Linux build of the installer carries its version record). Nothing in it runs.
#pragma once

#include <cstddef>
#include <string>

namespace orvo::test {

struct ElfImage {
  std::string bytes;
  std::size_t section_headers = 0;  // file offset of the section header table
  std::size_t section_data = 0;     // file offset of the named section's bytes
};

// Little-endian ELF; 64-bit unless elf32.
ElfImage BuildElfWithSection(const std::string& name, const std::string& data, bool elf32 = false);

}  // namespace orvo::test
