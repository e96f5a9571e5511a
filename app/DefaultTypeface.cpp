#include "app/DefaultTypeface.h"

juce::String DefaultTypeface::choose (const juce::StringArray& availableFaces)
{
#if JUCE_WINDOWS
    juce::ignoreUnused (availableFaces);
    return "SimSun";
#else
    // JUCE on Linux has no per-glyph fallback, so the face must hold Latin and Chinese.
    // Naming a face it cannot load would blank every text: keep the default then.
    for (auto* face : { "SimSun", "AR PL SungtiL GB" })
        if (availableFaces.contains (face))
            return face;

    return {};
#endif
}

void DefaultTypeface::install()
{
#if JUCE_WINDOWS
    const auto face = choose ({});
#else
    const auto face = choose (juce::Font::findAllTypefaceNames());
#endif

    if (face.isNotEmpty())
        juce::LookAndFeel::getDefaultLookAndFeel().setDefaultSansSerifTypefaceName (face);
}
