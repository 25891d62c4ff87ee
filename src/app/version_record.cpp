// The installer's file version where a Windows build keeps it, in a VS_VERSIONINFO record (its
// VS_FIXEDFILEINFO, no string tables): in a section of the executable that the platform's version reader
// looks for, so that the self-update can tell which version an unpacked installer is.
#include <cstddef>
#include <cstdint>

#include "system/installer_version.h"

namespace {

// major, minor, build, revision of the dotted version text.
constexpr std::uint16_t VersionPart(const char* text, int index) {
  std::uint32_t value = 0;
  for (int part = 0; *text != '\0'; ++text) {
    if (*text == '.') {
      ++part;
    } else if (part == index) {
      value = value * 10 + static_cast<std::uint32_t>(*text - '0');
    }
  }
  return static_cast<std::uint16_t>(value);
}

struct VersionRecord {
  std::uint16_t length;
  std::uint16_t value_length;
  std::uint16_t type;
  char16_t key[16];
  std::uint16_t padding;  // the value starts on a 4-byte boundary
  std::uint32_t fixed[13];
};
static_assert(sizeof(VersionRecord) == 92 && offsetof(VersionRecord, fixed) == 40);

constexpr VersionRecord MakeRecord() {
  const char* version = orvo::sys::kInstallerVersion;
  const std::uint32_t most = std::uint32_t{VersionPart(version, 0)} << 16 | VersionPart(version, 1);
  const std::uint32_t least = std::uint32_t{VersionPart(version, 2)} << 16 | VersionPart(version, 3);
  return VersionRecord{sizeof(VersionRecord),
                       13 * 4,
                       0,
                       u"VS_VERSION_INFO",
                       0,
                       {0xFEEF04BDu, 0x00010000u, most, least, most, least, 0x3Fu, 0, 0x00040004u, 1u, 0, 0, 0}};
}


[[gnu::used, gnu::section(".orvo.version")]] const VersionRecord kVersionRecord = MakeRecord();

}  // namespace
