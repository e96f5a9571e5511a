#pragma once

#include <juce_core/juce_core.h>

#include <initializer_list>
#include <utility>

/** The command line's --json output: one object per line on standard output
    (the MIDI trace's on standard error). Written by its own encoder, which
    makes valid JSON (RFC 8259) of anything: every control character escaped
    as \u00XX (JUCE's own writes \a and the like, which JSON does not have),
    and every format character too, so a line shown on a terminal stays as it
    is; a character that is not a Unicode scalar value becomes U+FFFD, a
    number that is not finite null.
*/
namespace JsonLines
{
juce::var object (std::initializer_list<std::pair<const char*, juce::var>> properties);

/** The value as one line of JSON (UTF-8), without a line break. */
std::string toText (const juce::var& value);

/** Prints the value as one line of JSON on standard output. */
void print (const juce::var& value);
} // namespace JsonLines
