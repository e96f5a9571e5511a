#pragma once

#include <juce_core/juce_core.h>

/** Text that came from outside (a device's identity bytes, a port's name, a
    path, a file's description) as it may be shown: on a terminal, in a line
    of a log, in a record, in a text field. A control character in it could end
    a line early, forge another line or send an escape sequence to the
    terminal, and a format character (a bidi override, a zero-width space)
    could reorder or hide what the line shows, so each one is replaced.
*/
namespace PrintableText
{
/** What replaces each such character. */
constexpr juce::juce_wchar replacement = '?';

/** True for a character that is never shown as it is: the C0 controls, DEL,
    the C1 controls 0x80 to 0x9f (a terminal may take 0x9b for an escape),
    the line and paragraph separators, Unicode's format characters (bidi
    controls, zero-width characters, the byte order mark, tags), and
    anything that is not a Unicode scalar value (a surrogate, beyond
    U+10FFFF).
*/
bool isHidden (juce::juce_wchar c);

/** The text with every such character replaced. */
juce::String of (const juce::String& text);

/** The same for text of several lines, which keeps its line breaks (each
    "\n", "\r\n" or "\r" becomes "\n"): a description.
*/
juce::String ofLines (const juce::String& text);

} // namespace PrintableText
