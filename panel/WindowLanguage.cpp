#include "panel/WindowLanguage.h"

#if JUCE_WINDOWS
#include <windows.h>
#endif

#include <cstdlib>

#if ! JUCE_WINDOWS
namespace
{
juce::String environmentValue (const char* name)
{
    const auto* value = std::getenv (name);
    return value != nullptr ? juce::String::fromUTF8 (value) : juce::String();
}
} // namespace
#endif

bool WindowLanguage::isChineseLocale (const juce::String& lcAll, const juce::String& lcMessages, const juce::String& lang)
{
    for (auto& value : { lcAll, lcMessages, lang })
        if (value.isNotEmpty())
            return value == "zh" || value.startsWith ("zh_") || value.startsWith ("zh.") || value.startsWith ("zh@");

    return false;
}

bool WindowLanguage::userReadsChinese()
{
#if JUCE_WINDOWS
    return PRIMARYLANGID (GetUserDefaultUILanguage()) == LANG_CHINESE;
#else
    return isChineseLocale (environmentValue ("LC_ALL"), environmentValue ("LC_MESSAGES"), environmentValue ("LANG"));
#endif
}

void WindowLanguage::install()
{
    juce::LocalisedStrings::setCurrentMappings (userReadsChinese() ? new juce::LocalisedStrings (chineseTranslation(), false) : nullptr);
}
