// The owner of the process-wide string cache: the current language and the cache, and the texts an edition
// adds (the carousel of the welcome splash, by slide type). One instance exists from start-up, the edition
// UIStringsCommunicationFree.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "strings/string_cache.h"

namespace orvo::strings {

class UIStringsVersion {
 public:
  virtual ~UIStringsVersion() = default;
  virtual std::string CarouselTitle(int slide_type) = 0;
  virtual std::string CarouselSubtitle(int slide_type) = 0;
  virtual int CarouselSlides() const = 0;
  // A copy of the cache, same texts and language, that a dialog keeps while it is open.
  virtual std::unique_ptr<CUIStrings> CopyCache() const;
  // Loads the cache again for the current language.
  virtual void Reload();

  // LoadStrings: the language becomes the current one and the cache is filled for it.
  void Load(std::uint16_t language);
  CUIStrings& Cache() { return cache_; }
  std::uint16_t Language() const { return language_; }

 protected:
  CUIStrings cache_;
  std::atomic<std::uint16_t> language_{0};
};

// Slide types 1, 2 and 3 have their own title and subtitle (228/229, 230/231, 232/233), any other type the
// edition's (226/227); four slides.
class UIStringsCommunicationFree final : public UIStringsVersion {
 public:
  std::string CarouselTitle(int slide_type) override;
  std::string CarouselSubtitle(int slide_type) override;
  int CarouselSlides() const override { return 4; }
};

// The process's instance.
UIStringsVersion& Version();

}  // namespace orvo::strings
