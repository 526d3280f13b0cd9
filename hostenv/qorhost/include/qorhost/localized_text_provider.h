#pragma once

#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "qor/interfaces/localized_text_provider.h"
#include "qorhost/ref_counted.h"

namespace qorhost {

// The host's localized texts: the texts it was given by section and key; any other answers
// 0x8000004C. Formatting answers the text as it is, substituting nothing, and records the
// values that its parameters hold for the names a test watches.
class LocalizedTextProvider final : public RefCounted<LocalizedTextProvider, ILocalizedTextProvider> {
 public:
  qor::result_t QOR_CALL GetText(const qor::string16_t& section, const qor::string16_t& key,
                                 qor::string16_t* text) override;
  qor::result_t QOR_CALL FormatText(const qor::string16_t& section, const qor::string16_t& key,
                                    ILocalizedTextParameters* parameters, qor::string16_t* text) override;

  void set_text(std::u16string section, std::u16string key, std::u16string text);
  void watch_parameter(std::u16string name);

  struct FormatCall {
    std::u16string section;
    std::u16string key;
    // Each watched name the parameters hold, with its value.
    std::map<std::u16string, std::u16string> parameters;
  };
  std::vector<FormatCall> format_calls() const;

 private:
  ~LocalizedTextProvider() override = default;
  friend class RefCounted<LocalizedTextProvider, ILocalizedTextProvider>;

  mutable std::mutex mutex_;
  std::map<std::pair<std::u16string, std::u16string>, std::u16string> texts_;
  std::vector<std::u16string> watched_;
  std::vector<FormatCall> format_calls_;
};

}  // namespace qorhost
