#pragma once

#include <juce_core/juce_core.h>

/** The window's language: Simplified Chinese for a user whose language is
    Chinese, English otherwise. Every fixed text the window shows goes through
    juce::translate (TRANS); English is what the sources write, so English
    needs no mappings. The Chinese mappings are compiled into the program from
    panel/translations/zh_CN.txt.

    The command line, the update record and the JSON never install mappings:
    they stay English.
*/
namespace WindowLanguage
{
/** The Linux rule over the locale's variables: the first of LC_ALL,
    LC_MESSAGES and LANG that is set and not empty names the language, and
    it is Chinese when it begins "zh" ("zh_CN.UTF-8", "zh_TW", "zh").
*/
bool isChineseLocale (const juce::String& lcAll, const juce::String& lcMessages, const juce::String& lang);

/** Whether this user reads Chinese: on Linux by isChineseLocale over the
    environment, on Windows by the user's UI language.
*/
bool userReadsChinese();

/** The Simplified Chinese mappings, in JUCE's translation format. */
juce::String chineseTranslation();

/** Installs the Chinese mappings when the user reads Chinese, none
    otherwise. Called once, before the window is made.
*/
void install();
} // namespace WindowLanguage
