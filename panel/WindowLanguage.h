#pragma once

#include <juce_core/juce_core.h>

#include <optional>

/** The window's language: Simplified or Traditional Chinese for a user whose
    language is Chinese, English otherwise. Every fixed text the window shows
    goes through juce::translate (TRANS); English is what the sources write, so
    English needs no mappings. The Chinese mappings are compiled into the
    program from panel/translations/zh_CN.txt and zh_TW.txt.

    The command line, the update record and the JSON never install mappings:
    they stay English.
*/
namespace WindowLanguage
{
enum class Language
{
    english,
    simplifiedChinese,
    traditionalChinese
};

/** The language one locale or language name asks for ("zh_CN.UTF-8", "zh_TW",
    "zh_Hant", "zh", "en_GB"); nothing for a language the window does not speak.
    Taiwan, Hong Kong and Macau read Traditional Chinese, other Chinese
    Simplified.
*/
std::optional<Language> languageNamed (const juce::String& name);

/** The Linux rule, as gettext programs follow it: the first of LC_ALL,
    LC_MESSAGES and LANG that is set and not empty is the locale. Unless that
    is exactly C or POSIX (or none; C.UTF-8 is not), the entries of LANGUAGE
    (a list separated by colons) come first, the first the window speaks
    chosen, and an entry C or POSIX choosing English; then the locale names
    the language.
*/
Language languageFor (const juce::String& language, const juce::String& lcAll, const juce::String& lcMessages, const juce::String& lang);

/** This user's language: on Linux by languageFor over the environment, on
    Windows by the user's UI language.
*/
Language userLanguage();

/** The mappings for a language, in JUCE's translation format; empty for English. */
juce::String translation (Language language);

/** Installs the mappings of a language, none for English. Called once,
    before the window is made.
*/
void install (Language language);
} // namespace WindowLanguage
