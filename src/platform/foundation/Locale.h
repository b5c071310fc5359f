#pragma once

#include <optional>
#include <string>
#include <vector>

namespace platform::foundation {

// The user's locale, one for the process: ICU's default (from the
// environment: LC_ALL, LC_MESSAGES, LANG) unless one was set (tests do).
class Locale {
public:
    // The ICU identifier now in force ("de_DE", "ja_JP@calendar=japanese").
    static std::string currentIdentifier();
    // Replaces the process's default locale; nothing goes back to it.
    static void setCurrentIdentifier(std::optional<std::string> identifier);
    // The user's languages, most preferred first, as BCP 47 tags of language,
    // script and region ("en-US", "zh-Hant-TW"): what a phone's web view gives
    // pages. A locale without a language (the C or POSIX one) reads "en-US".
    static std::vector<std::string> preferredLanguages();
    // The tag of one ICU identifier ("de_DE@collation=phonebook" -> "de-DE"), "" when it has no language.
    static std::string languageTag(const std::string& identifier);
};

}  // namespace platform::foundation
