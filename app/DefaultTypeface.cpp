/*
 * Chooses the one typeface the window draws with. The texts of the window's language become a set
 * of characters; on Linux fontconfig lists the families that hold the whole set, and the first of
 * them JUCE can load is taken, two named faces going ahead of the rest. An empty face means that
 * none fits: it turns the language to English, and installing it changes nothing. On Linux each
 * search loads the fonts afresh, as no result is kept between calls.
 */
#include "app/DefaultTypeface.h"

#if JUCE_LINUX
#include <fontconfig/fontconfig.h>

#include <limits>
#endif

juce::String DefaultTypeface::choose (const juce::StringArray& covering, const juce::StringArray& loadable)
{
    // The faces the window was drawn with first, so its look stays where they are.
    for (auto* preferred : { "SimSun", "AR PL SungtiL GB" })
        if (covering.contains (preferred) && loadable.contains (preferred))
            return preferred;

    // The covering list comes ranked, so its order decides: with A, B, C covering and C, B
    // loadable, the answer is B.
    for (auto& face : covering)
        if (loadable.contains (face))
            return face;

    return {};
}

juce::StringArray DefaultTypeface::facesCovering (const juce::String& text, const juce::String& fontconfigLanguage)
{
    juce::StringArray faces;

#if JUCE_LINUX
    auto* config = FcInitLoadConfigAndFonts();

    if (config == nullptr)
        return faces;

    auto* needed = FcCharSetCreate();

    for (auto c : text)
        FcCharSetAddChar (needed, (FcChar32) c);

    // Every font, ranked as fontconfig ranks them for Chinese text; those that
    // hold every needed character are kept, one entry per family.
    auto* pattern = FcPatternCreate();
    FcPatternAddString (pattern, FC_LANG, reinterpret_cast<const FcChar8*> (fontconfigLanguage.toRawUTF8()));
    FcConfigSubstitute (config, pattern, FcMatchPattern);
    FcDefaultSubstitute (pattern);
    FcResult result = FcResultNoMatch;

    // FcFalse turns trimming off. With it on, fontconfig would drop a complete font whose
    // characters the fonts ranked before it already hold between them.
    if (auto* ranked = FcFontSort (config, pattern, FcFalse, nullptr, &result))
    {
        for (int i = 0; i < ranked->nfont; ++i)
        {
            FcCharSet* held = nullptr;
            FcChar8* family = nullptr;
            FcBool scalable = FcFalse;

            // The set and the name still belong to the font's pattern, so they are not freed here,
            // and the name is copied into the list before the font set is destroyed. Bitmap fonts
            // are passed over.
            if (FcPatternGetCharSet (ranked->fonts[i], FC_CHARSET, 0, &held) == FcResultMatch && FcPatternGetString (ranked->fonts[i], FC_FAMILY, 0, &family) == FcResultMatch && FcPatternGetBool (ranked->fonts[i], FC_SCALABLE, 0, &scalable) == FcResultMatch && scalable && FcCharSetIsSubset (needed, held))
            {
                const auto* name = reinterpret_cast<const char*> (family);

                if (juce::CharPointer_UTF8::isValidString (name, std::numeric_limits<int>::max()))
                    faces.addIfNotAlreadyThere (juce::String (juce::CharPointer_UTF8 (name)));
            }
        }

        FcFontSetDestroy (ranked);
    }

    FcPatternDestroy (pattern);
    FcCharSetDestroy (needed);
    FcConfigDestroy (config);
#else
    juce::ignoreUnused (text, fontconfigLanguage);
#endif

    return faces;
}

juce::String DefaultTypeface::textsToDraw (WindowLanguage::Language language)
{
    using WindowLanguage::Language;
    const juce::LocalisedStrings translated (WindowLanguage::translation (language == Language::english ? Language::simplifiedChinese : language), false);
    juce::String texts;

    for (juce::juce_wchar c = 0x20; c < 0x7f; ++c)
        texts << juce::String::charToString (c);

    // A font need not hold a line feed, and asking for one would make the subset test turn down
    // good faces.
    for (auto& value : translated.getMappings().getAllValues())
        texts << value.removeCharacters ("\n");

    return texts;
}

juce::String DefaultTypeface::faceFor (WindowLanguage::Language language)
{
#if JUCE_WINDOWS
    juce::ignoreUnused (language);
    return "SimSun";
#elif JUCE_LINUX
    const auto traditional = language == WindowLanguage::Language::traditionalChinese;
    return choose (facesCovering (textsToDraw (language), traditional ? "zh-tw" : "zh-cn"), juce::Font::findAllTypefaceNames());
#else
    juce::ignoreUnused (language);
    return {};
#endif
}

std::pair<WindowLanguage::Language, juce::String> DefaultTypeface::languageAndFace (WindowLanguage::Language asked)
{
    // English is returned even without a face, which ends the search.
    if (auto face = faceFor (asked); face.isNotEmpty() || asked == WindowLanguage::Language::english)
        return { asked, face };

    // A face may still be found here when Traditional Chinese had none, since English asks for the
    // Simplified texts.
    return { WindowLanguage::Language::english, faceFor (WindowLanguage::Language::english) };
}

void DefaultTypeface::install (const juce::String& face)
{
    if (face.isNotEmpty())
        juce::LookAndFeel::getDefaultLookAndFeel().setDefaultSansSerifTypefaceName (face);
}
