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
