#include "qorhost/localized_text_provider.h"

namespace qorhost {

qor::result_t LocalizedTextProvider::GetText(const qor::string16_t& section, const qor::string16_t& key,
                                             qor::string16_t* text) {
  std::lock_guard lock(mutex_);
  const auto found = texts_.find({std::u16string(section.data(), section.size()), std::u16string(key.data(), key.size())});
  if (found == texts_.end()) return qor::results::not_found;
  text->assign(found->second.data(), static_cast<uint32_t>(found->second.size()));
  return qor::results::ok;
}

qor::result_t LocalizedTextProvider::FormatText(const qor::string16_t& section, const qor::string16_t& key,
                                                ILocalizedTextParameters*, qor::string16_t* text) {
  return GetText(section, key, text);
}

void LocalizedTextProvider::set_text(std::u16string section, std::u16string key, std::u16string text) {
  std::lock_guard lock(mutex_);
  texts_[{std::move(section), std::move(key)}] = std::move(text);
}

}  // namespace qorhost
