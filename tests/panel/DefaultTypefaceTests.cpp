/*
 * Tests how a typeface is chosen for the window's language. The first tests work on plain lists
 * and strings; those for Linux ask the installed fonts through fontconfig. The sample text for a
 * language goes to the search for covering faces, and a face must hold all of it to be named.
 * Where no face can draw Chinese, language and face fall back together.
 */
#include "app/DefaultTypeface.h"
#include "support/TempFiles.h"

#include <gtest/gtest.h>

#include <cstdlib>

using WindowLanguage::Language;

TEST (DefaultTypeface, ChoosesAPreferredFaceThenTheBestRankedOneJuceCanLoad)
{
    // The order of covering is the ranking, while that of loadable does not count: in the second
    // row Noto wins though it is loadable second. A preferred face beats a higher rank, as in the
    // first row. With no name in both lists the result is empty.
    struct Row
    {
        juce::StringArray covering, loadable;
        juce::String chosen;
    };

    // clang-format off
    const Row rows[] = {
        { { "WenQuanYi Zen Hei", "AR PL SungtiL GB" }, { "AR PL SungtiL GB", "WenQuanYi Zen Hei" }, "AR PL SungtiL GB" },
        { { "Noto Sans CJK SC", "WenQuanYi Zen Hei" }, { "WenQuanYi Zen Hei", "Noto Sans CJK SC" }, "Noto Sans CJK SC" },
        { { "Noto Sans CJK SC", "WenQuanYi Zen Hei" }, { "WenQuanYi Zen Hei" },                     "WenQuanYi Zen Hei" },
        { { "AR PL SungtiL GB" },                      { "DejaVu Sans" },                           "" },
        { {},                                          { "DejaVu Sans", "AR PL SungtiL GB" },       "" },
    };
    // clang-format on

    for (auto& r : rows)
        EXPECT_EQ (DefaultTypeface::choose (r.covering, r.loadable), r.chosen) << r.covering.joinIntoString (", ");
}

TEST (DefaultTypeface, TextsToDrawHoldLatinAndTheLanguagesOwn)
{
    const auto simplified = DefaultTypeface::textsToDraw (Language::simplifiedChinese);
    const auto traditional = DefaultTypeface::textsToDraw (Language::traditionalChinese);

    // contains() needs one unbroken run in code order, so sorting the sample text differently
    // would fail here. The characters between Z and a are not checked.
    EXPECT_TRUE (simplified.contains ("0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ")) << simplified;
    EXPECT_TRUE (simplified.contains ("abcdefghijklmnopqrstuvwxyz{|}~")) << simplified;
    EXPECT_TRUE (simplified.contains (juce::CharPointer_UTF8 ("升级成功！")));
    EXPECT_TRUE (traditional.contains (juce::CharPointer_UTF8 ("更新成功！")));
    EXPECT_EQ (DefaultTypeface::textsToDraw (Language::english), simplified); // Chinese descriptions
}

#if JUCE_LINUX
namespace
{
/** fontconfig told to know only the fonts in one folder, for one test. */
struct OnlyFontsIn
{
    explicit OnlyFontsIn (const juce::String& folder)
    {
        // The folder enters the XML unescaped, so its path must not hold & or <. The cache gets a
        // folder of its own, apart from the user's.
        config.file.replaceWithText ("<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n<fontconfig><dir>" + folder + "</dir><cachedir>" + config.folder.getFullPathName() + "/cache</cachedir></fontconfig>\n");
        setenv ("FONTCONFIG_FILE", config.path().toRawUTF8(), 1);
    }

    // Runs before config is destroyed, so the variable is gone before the file it names.
    ~OnlyFontsIn() { unsetenv ("FONTCONFIG_FILE"); }

    TempFile config { {}, "fonts.conf" };
};

const juce::String songFace ("AR PL SungtiL GB");
} // namespace

TEST (DefaultTypeface, FontconfigNamesTheFacesThatHoldEveryCharacter)
{
    // Asked before the skip, so the query runs even where the Song face is missing.
    const auto faces = DefaultTypeface::facesCovering (DefaultTypeface::textsToDraw (Language::simplifiedChinese));

    if (! juce::Font::findAllTypefaceNames().contains (songFace))
        GTEST_SKIP() << "the Song face of fonts-arphic-gbsn00lp is not installed";

    EXPECT_TRUE (faces.contains (songFace)) << faces.joinIntoString (", ");
    EXPECT_EQ (DefaultTypeface::faceFor (Language::simplifiedChinese), songFace);

    // A face for simplified characters only lacks the traditional ones (裝).
    EXPECT_FALSE (DefaultTypeface::facesCovering (DefaultTypeface::textsToDraw (Language::traditionalChinese), "zh-tw").contains (songFace));

    // No face holds a character no font has.
    EXPECT_TRUE (DefaultTypeface::facesCovering (juce::String::charToString ((juce::juce_wchar) 0x10fffd)).isEmpty());
}

// With only Latin faces installed, a Chinese user's window speaks English: it
// cannot draw Chinese, which would show as empty boxes.
TEST (DefaultTypeface, WithoutAFaceForChineseTheWindowSpeaksEnglish)
{
    const juce::File latin ("/usr/share/fonts/truetype/dejavu");

    if (! latin.isDirectory())
        GTEST_SKIP() << "no DejaVu fonts here";

    OnlyFontsIn only (latin.getFullPathName());
    // Shows that the confined setup does find fonts; otherwise the empty face below could merely
    // mean that none were seen.
    EXPECT_TRUE (DefaultTypeface::facesCovering ("Update Sucess!").contains ("DejaVu Sans"));

    for (auto asked : { Language::simplifiedChinese, Language::traditionalChinese })
    {
        const auto [language, face] = DefaultTypeface::languageAndFace (asked);
        EXPECT_EQ (language, Language::english);
        EXPECT_EQ (face, "");
    }
}
#endif
