/*
 * Checks the window's language from choice to display: which language the environment selects,
 * whether the translations cover the texts in the sources, and whether a running panel shows them.
 * The unit tests parse a translation into a local LocalisedStrings, while the panel tests install
 * one for the whole process through a guard object. JUCE looks a text up when TRANS runs, so the
 * mappings have to be in place before the control or menu under test is built. The update's record
 * is expected to stay English throughout.
 */
#include "panel/StatusLineEditor.h"
#include "panel/WindowLanguage.h"
#include "support/PanelUpdate.h"
#include "support/TempFiles.h"

#include <cstdlib>

namespace
{
using WindowLanguage::Language;

/** The Chinese mappings installed for one test, none again after it. */
struct ChineseWindow
{
    // The mappings are one global of the process, so only one of these objects should exist at a
    // time, and on the thread that builds the panel.
    explicit ChineseWindow (Language language = Language::simplifiedChinese)
    {
        // setCurrentMappings() takes ownership of the new object, which is why nothing here
        // deletes it. The false keeps the keys case-sensitive.
        juce::LocalisedStrings::setCurrentMappings (new juce::LocalisedStrings (WindowLanguage::translation (language), false));
    }

    // Null deletes the installed mappings, after which TRANS hands back the English text it was
    // given.
    ~ChineseWindow() { juce::LocalisedStrings::setCurrentMappings (nullptr); }
};

/** Every string literal the sources pass through TRANS or mark with NEEDS_TRANS. */
juce::StringArray translatedLiterals (const juce::File& sourceRoot)
{
    // Collects each text once, however many places use it.
    juce::StringArray texts;

    for (auto* folder : { "app", "dfu", "midi", "panel", "rules" })
    {
        for (auto& file : sourceRoot.getChildFile (folder).findChildFiles (juce::File::findFiles, true, "*.cpp;*.h"))
        {
            const auto source = file.loadFileAsString();

            // The search text also matches the tail of NEEDS_TRANS ("...") and relies on the space
            // before the bracket. The loop has no step of its own: the body moves the position on,
            // and indexOf() returns -1 when nothing is left.
            for (int at = 0; (at = source.indexOf (at, "TRANS (\"")) >= 0;)
            {
                // The search text is eight characters long, so this lands on the first character
                // of the literal.
                at += 8;
                juce::String text;

                for (; at < source.length() && source[at] != '"'; ++at)
                {
                    // Undoes the escapes, because the translation is looked up by the text the
                    // program sees at run time: backslash and n become one line break, and an
                    // escaped quote becomes a plain quote that does not end the literal.
                    if (source[at] == '\\' && at + 1 < source.length())
                    {
                        const auto escaped = source[++at];
                        text << (escaped == 'n' ? juce::String ("\n") : juce::String::charToString (escaped));
                    }
                    else
                    {
                        text << juce::String::charToString (source[at]);
                    }
                }

                texts.addIfNotAlreadyThere (text);
            }
        }
    }

    return texts;
}
} // namespace

// A text the window passes through the translation has a line in each
// Chinese translation (panel/translations/zh_CN.txt, zh_TW.txt): one added
// without it fails here.
TEST (WindowLanguage, EveryTranslatedTextHasAChineseEntry)
{
    const juce::File sourceRoot (TONFLASHER_SOURCE_DIR);

    // The path is fixed when the tests are built, so a test program run on another machine may not
    // find it; that is skipped rather than failed.
    if (! sourceRoot.isDirectory())
        GTEST_SKIP() << "the sources are not readable from here: " << TONFLASHER_SOURCE_DIR;

    // The minimum count below guards the scan itself: if it found nothing, the loops after it
    // would pass without having checked a single text.
    const auto texts = translatedLiterals (sourceRoot);

    // Labels, buttons, the menu, every status line and the port problems.
    ASSERT_GE (texts.size(), 35) << texts.joinIntoString (" | ");

    for (auto language : { Language::simplifiedChinese, Language::traditionalChinese })
    {
        // Parsed locally and not installed, so the process keeps its current mappings.
        const juce::LocalisedStrings chinese (WindowLanguage::translation (language), false);

        for (auto& text : texts)
        {
            EXPECT_TRUE (chinese.getMappings().containsKey (text)) << "no entry for \"" << text << "\" in " << chinese.getLanguageName();
            // translate() returns its argument when there is no entry, and an entry may also just
            // repeat the English; either way the text would show untranslated.
            EXPECT_NE (chinese.translate (text), text) << text;
        }
    }
}

TEST (WindowLanguage, TraditionalDiffersFromSimplified)
{
    const juce::LocalisedStrings simplified (WindowLanguage::translation (Language::simplifiedChinese), false);
    const juce::LocalisedStrings traditional (WindowLanguage::translation (Language::traditionalChinese), false);

    EXPECT_EQ (traditional.getLanguageName(), "Chinese (Traditional)");
    // The bytes are wrapped in CharPointer_UTF8 because juce::String's plain const char*
    // constructor is meant for ASCII only.
    EXPECT_EQ (traditional.translate ("Update Sucess!"), juce::String (juce::CharPointer_UTF8 ("更新成功！")));
    EXPECT_EQ (simplified.translate ("Update Sucess!"), juce::String (juce::CharPointer_UTF8 ("升级成功！")));
    // English is the language of the sources themselves, so it has no mappings to load.
    EXPECT_EQ (WindowLanguage::translation (Language::english), "");
}

// The first non-empty value of LC_ALL, LC_MESSAGES and LANG is the locale. If it is plain C, POSIX
// or empty, the answer is English and LANGUAGE is not consulted. Otherwise the entries of LANGUAGE
// are tried from left to right, and the locale decides if none fits. For de:zh_HK under
// en_US.UTF-8, de is passed over and zh_HK gives Traditional.
TEST (WindowLanguage, ChosenAsGettextProgramsChoose)
{
    struct Row
    {
        // The values of LANGUAGE, LC_ALL, LC_MESSAGES and LANG, in the order languageFor() takes
        // them; an empty string stands for a variable that is not set.
        const char *language, *lcAll, *lcMessages, *lang;
        Language chosen;
    };

    const auto en = Language::english, hans = Language::simplifiedChinese, hant = Language::traditionalChinese;

    // clang-format off
    const Row rows[] = {
        { "",           "",            "",            "zh_CN.UTF-8", hans },
        { "",           "",            "",            "zh_SG",       hans },
        { "",           "",            "",            "zh",          hans },
        { "",           "",            "",            "zh_TW",       hant },
        { "",           "",            "",            "zh_HK.UTF-8", hant },
        { "",           "",            "",            "zh_MO.UTF-8", hant },
        { "",           "",            "zh_CN.UTF-8", "en_US.UTF-8", hans }, // LC_MESSAGES before LANG
        { "",           "zh_CN.UTF-8", "en_GB",       "en_US",       hans }, // LC_ALL before both
        { "",           "en_US.UTF-8", "",            "zh_CN.UTF-8", en   },
        { "",           "C",           "",            "zh_CN.UTF-8", en   },
        { "",           "",            "",            "C.UTF-8",     en   },
        { "",           "",            "",            "",            en   },
        { "",           "",            "",            "zha_CN",      en   }, // Zhuang, not Chinese
        { "zh_CN:en",   "",            "",            "en_US.UTF-8", hans }, // a Chinese desktop with English formats
        { "zh_TW:zh",   "",            "",            "en_US.UTF-8", hant },
        { "de:zh_HK",   "",            "",            "en_US.UTF-8", hant }, // a language the window lacks is passed over
        { "en:zh_CN",   "",            "",            "zh_CN.UTF-8", en   },
        { "fr",         "",            "",            "zh_CN.UTF-8", hans }, // none it speaks: the locale's
        { "zh_CN",      "C",           "",            "",            en   }, // the C locale ignores LANGUAGE
        { "zh_CN",      "",            "",            "POSIX",       en   },
        { "zh_CN",      "",            "",            "",            en   },
        { "zh_Hant",    "",            "",            "en_US.UTF-8", hant },
        { "zh_CN",      "",            "",            "C.UTF-8",     hans }, // only the plain C locale ignores it
        { "C:zh_CN",    "",            "",            "zh_CN.UTF-8", en   }, // a C entry ends the search
        { "POSIX",      "",            "",            "zh_TW.UTF-8", en   },
    };
    // clang-format on

    for (auto& r : rows)
        EXPECT_EQ (WindowLanguage::languageFor (r.language, r.lcAll, r.lcMessages, r.lang), r.chosen)
            << r.language << "|" << r.lcAll << "|" << r.lcMessages << "|" << r.lang;
}

// Under the Chinese mappings the window's texts are Chinese, an update ends
// with the Chinese success line, and the record support reads stays English.
using ChineseWindowUpdate = PanelWithDevice;

TEST_F (ChineseWindowUpdate, LabelsAndStatusLinesAreChineseTheRecordEnglish)
{
    // The fixture's panel was built with English labels. It goes first, then the mappings are
    // installed, and only then is a new panel built that picks up the Chinese texts.
    panel.reset();
    ChineseWindow chinese;
    panel = std::make_unique<RecordingPanel>();

    // clang-format off
    const std::pair<const char*, const char*> shown[] = {
        { "midi-out-label",      "MIDI 输出设备" },
        { "midi-in-label",       "MIDI 输入设备" },
        { "target-device-label", "目标设备" },
        { "address-label",       "地址\n" },
        { "status-label",        "升级状态" },
        { "file-button",         "文件 ..." },
        { "start-update",        "开始升级" },
        { "refresh",             "刷新" },
    };
    // clang-format on

    for (auto& [id, text] : shown)
    {
        // Found by component ID, which does not change with the language.
        auto* control = panel->findChildWithID (id);
        ASSERT_NE (control, nullptr) << id;
        const auto expected = juce::String (juce::CharPointer_UTF8 (text));

        if (auto* label = dynamic_cast<juce::Label*> (control))
        {
            EXPECT_EQ (label->getText(), expected) << id;
        }
        else if (auto* button = dynamic_cast<juce::Button*> (control))
        {
            EXPECT_EQ (button->getButtonText(), expected) << id;
        }
    }

    EXPECT_EQ (panel->midiInBox->getTextWhenNoChoicesAvailable(), juce::String (juce::CharPointer_UTF8 ("（无可选项）")));

    TempFile file (randomBytes (1024, 5));
#if ! JUCE_WINDOWS
    // Sends the update's record into the test's own temporary folder instead of the user's state
    // folder.
    const auto state = file.folder.getChildFile ("state");
    ASSERT_EQ (setenv ("XDG_STATE_HOME", state.getFullPathName().toRawUTF8(), 1), 0);
#endif

    ASSERT_TRUE (start (file.path()));
    ASSERT_TRUE (waitForEnd());

    const auto success = juce::String (juce::CharPointer_UTF8 ("升级成功！  地址:0x80200  用时:"));
    EXPECT_TRUE (lastStatus().startsWith (success) && lastStatus().endsWith ("s")) << lastStatus();
    // The time taken differs from run to run, so only its form is checked: cut off the known
    // beginning and the final s, and digits remain.
    EXPECT_TRUE (lastStatus().substring (success.length()).dropLastCharacters (1).containsOnly ("0123456789")) << lastStatus();
    EXPECT_EQ (panel->statusEditor->getText(), lastStatus());
    // 1024 bytes make 512 units of two bytes, 0x200.
    EXPECT_EQ (panel->fileSizeEditor->getText(), juce::String (juce::CharPointer_UTF8 ("大小: 0x200")));

#if ! JUCE_WINDOWS
    // setenv() acts on the whole process; left in place, it would point later tests at a folder
    // that belongs to this one.
    unsetenv ("XDG_STATE_HOME");

    const auto record = panel->latestRecord().loadFileAsString();
    EXPECT_TRUE (record.contains ("\nResult: success (\"Update Sucess!  Address:0x80200  TimeCnt:")) << record;
    EXPECT_TRUE (record.contains ("Target device: SyrnaveltSIM1")) << record;
    // The Chinese success line begins with this word, so finding it would mean a translated status
    // had reached the record.
    EXPECT_FALSE (record.contains (juce::CharPointer_UTF8 ("升级"))) << record;
#endif
}

// The status line's menu, JUCE's own items included.
TEST_F (ChineseWindowUpdate, StatusLineMenuIsChinese)
{
    // No new panel is needed here: the menu's texts are looked up when addPopupMenuItems() fills
    // the menu, after the mappings are in place.
    ChineseWindow chinese;
    auto* editor = dynamic_cast<StatusLineEditor*> (panel->findChildWithID ("status"));
    ASSERT_NE (editor, nullptr);

    juce::PopupMenu menu;
    editor->addPopupMenuItems (menu, nullptr);
    juce::StringArray items;

    for (juce::PopupMenu::MenuItemIterator i (menu); i.next();)
        if (! i.getItem().isSeparator)
            items.add (i.getItem().text);

    // The first two are JUCE's own Copy and Select All, the other two the update log items.
    for (auto* text : { "复制", "全选", "显示升级记录", "复制升级记录" })
        EXPECT_TRUE (items.contains (juce::String (juce::CharPointer_UTF8 (text)))) << items.joinIntoString (" | ");
}
