#pragma once

#include <juce_core/juce_core.h>

/** The user's home folder, as every program of the tool takes it. JUCE reads
    it from HOME and expands a path beginning with "~" from it, so a HOME of
    "~" (or "~/x") makes it expand without end and crash; a relative one would
    put the user's files wherever the program was started.
*/
namespace HomeFolder
{
/** HOME when it is an absolute path in well-formed UTF-8, else the home
    folder the user database gives when that is one; none otherwise.
*/
juce::File find();

/** Called first thing by every program: puts into HOME the folder find()
    gives (or, with none, "/nonexistent", as Debian has it for a user without
    a home), so no path JUCE expands can recurse. Nothing on Windows, where
    JUCE asks the system for the folder.
*/
void settleEnvironment();

/** Why settleEnvironment replaced HOME ("not valid UTF-8", "not an absolute
    path"), for a message where it matters; empty when it kept it.
*/
juce::String whyReplaced();
} // namespace HomeFolder
