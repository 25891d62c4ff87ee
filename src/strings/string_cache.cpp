#include "strings/string_cache.h"

#include <algorithm>

#include "platform/text.h"
#include "strings/language_list.h"
#include "strings/strings_version.h"

namespace orvo::strings {

const std::vector<int>& CachedStringIds() {
  // In load order.
  static const std::vector<int> ids = {
      131, 129, 130, 282, 327, 328, 296, 321, 132, 133, 146, 134, 137, 313, 138, 139,
      145, 144, 370, 221, 222, 223, 149, 225, 226, 227, 228, 229, 230, 231, 232, 233,
      234, 235, 236, 237, 238, 239, 240, 241, 242, 243, 244, 245, 246, 247, 248, 249,
      250, 251, 252, 253, 254, 255, 256, 257, 141, 142, 159, 143, 136, 319, 140, 150,
      152, 345, 358, 346, 348, 347, 349, 350, 351, 371, 352, 353, 354, 355, 314, 356,
      357, 361, 362, 363, 364, 365, 366, 367, 369, 373, 374, 375, 376, 377, 380,
  };
  return ids;
}

CUIStrings::CUIStrings(const CUIStrings& other) {
  std::lock_guard lock(other.mutex_);
  texts_ = other.texts_;
  language_ = other.language_;
}

void CUIStrings::Load(std::uint16_t language) {
  std::map<int, std::string> texts;
  for (const int id : CachedStringIds()) {
    const std::optional<std::string> text = LookupTableString(language, id);
    texts[id] = text ? platform::ReplaceAll(*text, "[PRODUCTNAME]", "Orvo Installer") : std::string();
  }
  std::lock_guard lock(mutex_);
  texts_ = std::move(texts);
  language_ = language;
}

std::string CUIStrings::Get(int id) {
  std::lock_guard lock(mutex_);
  return texts_[id];
}

std::uint16_t CUIStrings::Language() const {
  std::lock_guard lock(mutex_);
  return language_;
}

void LoadStrings(std::uint16_t language) { Version().Load(language); }
void LoadStartStrings(std::uint16_t user_language) {
  if (CurrentStringsLanguage() == 0) LoadStrings(StartLanguage(user_language));
}
std::string GetString(int id) { return Version().Cache().Get(id); }
std::uint16_t CurrentStringsLanguage() { return Version().Language(); }

std::string DirectString(int id) { return LookupTableString(CurrentStringsLanguage(), id).value_or(std::string()); }

std::string Text(int id) {
  const auto& cached = CachedStringIds();
  if (std::find(cached.begin(), cached.end(), id) != cached.end()) return GetString(id);
  return DirectString(id);
}

std::string ProductNamed(int id, const std::string& product) {
  std::string text = DirectString(id);
  if (text.empty()) text = GetString(id);
  return platform::ReplaceAll(std::move(text), "[PRODUCTNAME]", product);
}

}  // namespace orvo::strings
