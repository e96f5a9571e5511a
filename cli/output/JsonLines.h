#pragma once

#include <juce_core/juce_core.h>

#include <initializer_list>
#include <utility>

/** The command line's --json output: one object per line on standard output. */
namespace JsonLines
{
juce::var object (std::initializer_list<std::pair<const char*, juce::var>> properties);

void print (const juce::var& value);

/** Writes `text` to standard output and flushes it, whole: several units of
    flash --all print from their own workers, and their lines must not mix.
    Every writer of standard output during an update goes through here.
*/
void write (const std::string& text);
}
