#include "strings/strings_version.h"

namespace orvo::strings {

namespace {

int TitleId(int slide_type) {
  switch (slide_type) {
    case 1: return 228;
    case 2: return 230;
    case 3: return 232;
    default: return 226;
  }
}

}  // namespace

std::unique_ptr<CUIStrings> UIStringsVersion::CopyCache() const { return std::make_unique<CUIStrings>(cache_); }

void UIStringsVersion::Reload() { cache_.Load(language_); }

void UIStringsVersion::Load(std::uint16_t language) {
  language_ = language;
  cache_.Load(language);
}

std::string UIStringsCommunicationFree::CarouselTitle(int slide_type) { return cache_.Get(TitleId(slide_type)); }

std::string UIStringsCommunicationFree::CarouselSubtitle(int slide_type) {
  return cache_.Get(TitleId(slide_type) + 1);
}

UIStringsVersion& Version() {
  static UIStringsCommunicationFree version;
  return version;
}

}  // namespace orvo::strings
