#pragma once

#include <juce_core/juce_core.h>

/** Text that came from outside (a device's identity bytes, a port's name) as
    it may be shown: on a terminal, in a line of a log, in a record, in a text
    field. A control character in it could end a line early, forge another
    line or send an escape sequence to the terminal, so each one is replaced.
*/
namespace PrintableText
{
/** What replaces each control character. */
constexpr juce::juce_wchar replacement = '?';

/** The text with every control character replaced: below 0x20, 0x7f, and
    the C1 controls 0x80 to 0x9f (a terminal may take 0x9b for an escape).
*/
juce::String of (const juce::String& text);
} // namespace PrintableText
