// A dialog's texts: its own copy of the string cache, taken when the dialog opens, and for the ids outside
// the cache the table of that copy's language (as stored, no placeholder filled). A language change while
// the dialog is up leaves its texts alone.
#pragma once

#include <QString>

#include <cstdint>
#include <memory>

#include "strings/string_cache.h"
#include "strings/strings_version.h"

namespace orvo::ui {

class DialogStrings {
 public:
  DialogStrings() : cache_(strings::Version().CopyCache()) {}
  QString Text(int id) const;
  std::uint16_t Language() const { return cache_->Language(); }

 private:
  std::unique_ptr<strings::CUIStrings> cache_;
};

}  // namespace orvo::ui
