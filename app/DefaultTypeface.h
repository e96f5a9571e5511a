#pragma once

#include "panel/WindowLanguage.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <utility>

/** The face every control draws with. It must hold the Latin letters and the
    glyphs of the window's Chinese texts, which also carry the Chinese
    descriptions of firmware files: JUCE has no per-glyph fallback, and a face
    without them draws Chinese as empty boxes.

    On Windows that is SimSun. On Linux it is the first face that holds every
    character of the texts and that JUCE can load: "SimSun" or the Song face
    of fonts-arphic-gbsn00lp where installed, else whatever face fontconfig
    ranks first for Chinese (WenQuanYi, Noto Sans CJK, ...).
*/
namespace DefaultTypeface
{
/** The preferred face among `covering` (faces that hold every character, best
    first) that is also among `loadable` (the faces JUCE can load); empty for none.
*/
juce::String choose (const juce::StringArray& covering, const juce::StringArray& loadable);

/** The families fontconfig knows that hold every character of `text`, in the
    order fontconfig ranks them for a language (`fc-match ':lang=zh-cn'`).
    Linux only.
*/
juce::StringArray facesCovering (const juce::String& text, const juce::String& fontconfigLanguage = "zh-cn");

/** The texts a face must draw for the window in `language`: its translated
    texts and printable ASCII. For English, the Simplified Chinese texts,
    which Chinese descriptions need.
*/
juce::String textsToDraw (WindowLanguage::Language language);

/** The face for the window in `language`; empty when no installed face holds
    its texts.
*/
juce::String faceFor (WindowLanguage::Language language);

/** The language the window speaks and its face, for a user who reads `asked`:
    Chinese that no installed face can draw would show as empty boxes, so the
    window speaks English then.
*/
std::pair<WindowLanguage::Language, juce::String> languageAndFace (WindowLanguage::Language asked);

/** Sets a face as the look-and-feel's default sans-serif face; none keeps JUCE's. */
void install (const juce::String& face);
} // namespace DefaultTypeface
