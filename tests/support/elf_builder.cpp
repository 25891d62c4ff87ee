#include "support/elf_builder.h"

#include <cstdint>

namespace orvo::test {

namespace {

void Put(std::string& bytes, std::size_t offset, std::uint64_t value, int width) {
  if (bytes.size() < offset + width) bytes.resize(offset + width, '\0');
  for (int i = 0; i < width; ++i) bytes[offset + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

}  // namespace

ElfImage BuildElfWithSection(const std::string& name, const std::string& data, bool elf32) {
  const int word = elf32 ? 4 : 8;
  const std::size_t header_size = elf32 ? 52 : 64;
  const std::size_t entry_size = elf32 ? 40 : 64;
  const std::string names = std::string("\0.shstrtab\0", 11) + name + '\0';
  ElfImage image;
  image.bytes.assign("\x7F" "ELF", 4);
  image.bytes += static_cast<char>(elf32 ? 1 : 2);
  image.bytes += "\x01\x01";
  image.bytes.resize(header_size, '\0');
  const std::size_t names_offset = header_size;
  image.bytes += names;
  image.section_data = image.bytes.size();
  image.bytes += data;
  image.bytes.resize((image.bytes.size() + 7) & ~std::size_t{7}, '\0');
  image.section_headers = image.bytes.size();

  // Section 0 is the null section; 1 the names; 2 the named section.
  struct Section {
    std::uint32_t name;
    std::uint32_t type;
    std::size_t offset;
    std::size_t size;
  };
  const Section sections[] = {
      {0, 0, 0, 0}, {1, 3, names_offset, names.size()}, {11, 1, image.section_data, data.size()}};
  for (int i = 0; i < 3; ++i) {
    const std::size_t at = image.section_headers + i * entry_size;
    image.bytes.resize(at + entry_size, '\0');
    Put(image.bytes, at, sections[i].name, 4);
    Put(image.bytes, at + 4, sections[i].type, 4);
    Put(image.bytes, at + (elf32 ? 16 : 24), sections[i].offset, word);
    Put(image.bytes, at + (elf32 ? 20 : 32), sections[i].size, word);
  }
  Put(image.bytes, elf32 ? 0x20 : 0x28, image.section_headers, word);
  Put(image.bytes, elf32 ? 0x2E : 0x3A, entry_size, 2);
  Put(image.bytes, elf32 ? 0x30 : 0x3C, 3, 2);
  Put(image.bytes, elf32 ? 0x32 : 0x3E, 1, 2);
  return image;
}

}  // namespace orvo::test
