#include "ui/dialog_strings.h"

#include <algorithm>

namespace orvo::ui {

QString DialogStrings::Text(int id) const {
  const std::vector<int>& cached = strings::CachedStringIds();
  if (std::find(cached.begin(), cached.end(), id) != cached.end()) return QString::fromStdString(cache_->Get(id));
  return QString::fromStdString(strings::LookupTableString(cache_->Language(), id).value_or(std::string()));
}

}  // namespace orvo::ui
