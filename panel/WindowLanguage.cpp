/*
 * Picks the window's language from the user's settings and switches JUCE's translations to it. On
 * Windows the UI language decides directly; elsewhere four environment variables go through
 * languageFor, which settles the locale, then tries the LANGUAGE entries and last the locale
 * itself. An empty result from languageNamed means that the search goes on, and English is the
 * fallback.
 */
#include "panel/WindowLanguage.h"

#if JUCE_WINDOWS
#include <windows.h>
#endif

#if ! JUCE_WINDOWS
#include "rules/OutsideText.h"

namespace
{
// A value that is not UTF-8 counts as unset.
juce::String environmentValue (const char* name)
{
    return OutsideText::environment (name).value_or (juce::String());
}
} // namespace
#endif

std::optional<WindowLanguage::Language> WindowLanguage::languageNamed (const juce::String& name)
{
    // "zh_TW.UTF-8@euro": the language, then the region or script.
    const auto base = name.upToFirstOccurrenceOf (".", false, false).upToFirstOccurrenceOf ("@", false, false);
    const auto languageCode = base.upToFirstOccurrenceOf ("_", false, false).upToFirstOccurrenceOf ("-", false, false);

    if (languageCode == "en")
        return Language::english;

    if (languageCode != "zh")
        return std::nullopt;

    // The extra 1 skips the separator: "zh_TW" leaves "tw", while a bare "zh" leaves an empty
    // region and ends as Simplified.
    const auto region = base.substring (languageCode.length() + 1).toLowerCase();

    // A region may have more after it: "zh_Hant_TW" leaves "hant_tw", which matches through
    // "hant_".
    for (auto* traditional : { "tw", "hk", "mo", "hant" })
        if (region == traditional || region.startsWith (juce::String (traditional) + "_") || region.startsWith (juce::String (traditional) + "-"))
            return Language::traditionalChinese;

    return Language::simplifiedChinese;
}

WindowLanguage::Language WindowLanguage::languageFor (const juce::String& language, const juce::String& lcAll, const juce::String& lcMessages, const juce::String& lang)
{
    juce::String locale;

    for (auto& value : { lcAll, lcMessages, lang })
        if (value.isNotEmpty())
        {
            locale = value;
            break;
        }

    // Only the plain C locale ignores LANGUAGE (C.UTF-8 does not), and a C
    // entry in LANGUAGE ends the search with the untranslated texts.
    if (locale.isEmpty() || locale == "C" || locale == "POSIX")
        return Language::english;

    // With LANG "de_DE.UTF-8" and LANGUAGE "de:zh_TW:en", "de" yields nothing and "zh_TW" chooses
    // Traditional before "en" is looked at.
    for (auto& entry : juce::StringArray::fromTokens (language, ":", ""))
    {
        if (entry.trim() == "C" || entry.trim() == "POSIX")
            return Language::english;

        if (auto chosen = languageNamed (entry.trim()))
            return *chosen;
    }

    return languageNamed (locale).value_or (Language::english);
}

WindowLanguage::Language WindowLanguage::userLanguage()
{
#if JUCE_WINDOWS
    const auto ui = GetUserDefaultUILanguage();

    if (PRIMARYLANGID (ui) != LANG_CHINESE)
        return Language::english;

    switch (SUBLANGID (ui))
    {
        case SUBLANG_CHINESE_TRADITIONAL:
        case SUBLANG_CHINESE_HONGKONG:
        case SUBLANG_CHINESE_MACAU:
            return Language::traditionalChinese;
        default:
            return Language::simplifiedChinese;
    }
#else
    return languageFor (environmentValue ("LANGUAGE"), environmentValue ("LC_ALL"), environmentValue ("LC_MESSAGES"), environmentValue ("LANG"));
#endif
}

void WindowLanguage::install (Language language)
{
    // JUCE takes ownership of the new mappings and deletes the ones they replace; a null pointer
    // makes TRANS return the source text. The false keeps key lookup case-sensitive.
    juce::LocalisedStrings::setCurrentMappings (language == Language::english ? nullptr : new juce::LocalisedStrings (translation (language), false));
}
