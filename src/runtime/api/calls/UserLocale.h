#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Dictionary.h"

namespace kestrane {

// The user's locale as pages see it: identifier, language, country, number
// and currency symbols, quotation marks and calendar, read from ICU's data.
// The locale is the process's (platform::foundation::Locale), which tests may set.
class UserLocale {
public:
    static std::shared_ptr<UserLocale> instance();

    // The ICU identifier now in force ("de_DE", "ja_JP@calendar=japanese").
    std::string currentIdentifier() const;
    // Replaces the process's default locale; nothing goes back to it.
    void setCurrentIdentifier(std::optional<std::string> identifier);

    // The fourteen keys of the locale. A value the locale does not define
    // (no country, say) is the empty text.
    static platform::foundation::Dictionary describe(const std::string& identifier);
    // ICU's calendar type as the pages name it; any calendar not in the list is "gregorian".
    static std::string calendarName(const std::string& icuType);
};

}  // namespace kestrane
