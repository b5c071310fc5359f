/*
 * Answers the process locale from an optional override kept as an Instances entry, or else ICU's
 * default, and turns ICU identifiers into language tags. Since the override is an Instances entry,
 * Instances::reset drops it and ICU's default is in force again; setting nullopt does the same.
 */
#include "platform/foundation/Locale.h"

#include <unicode/locid.h>

#include "platform/foundation/Instances.h"

namespace platform::foundation {

namespace {
struct ChosenLocale {
    std::optional<std::string> identifier;
};
}  // namespace

std::string Locale::currentIdentifier() {
    // existing rather than get, so reading the locale never creates the override entry.
    auto chosen = Instances::existing<ChosenLocale>();
    return chosen && chosen->identifier ? *chosen->identifier : std::string(icu::Locale::getDefault().getName());
}

void Locale::setCurrentIdentifier(std::optional<std::string> identifier) {
    Instances::get<ChosenLocale>()->identifier = std::move(identifier);
}

std::string Locale::languageTag(const std::string& identifier) {
    icu::Locale locale = icu::Locale::createFromName(identifier.c_str());
    // A bogus locale gives an empty language, which the size test below rejects.
    std::string language = locale.isBogus() ? "" : locale.getLanguage();
    // "C" and "POSIX" name no language.
    if (language.size() < 2 || language.size() > 3 || language == "root") return "";
    std::string tag = language;
    if (*locale.getScript()) tag += std::string("-") + locale.getScript();
    // Only a region of two letters or three digits is a tag's region.
    std::string region = locale.getCountry();
    // Example: "sr_Latn_RS" gives language "sr", script "Latn" and region "RS", so the tag is
    // "sr-Latn-RS".
    if (region.size() == 2 || region.size() == 3) tag += "-" + region;
    return tag;
}

std::vector<std::string> Locale::preferredLanguages() {
    std::string tag = languageTag(currentIdentifier());
    return {tag.empty() ? std::string("en-US") : tag};
}

}  // namespace platform::foundation
