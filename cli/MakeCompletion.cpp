// Writes tonflasher-cli's bash completion, made from its declarations, into
// the file named on its command line: run at build time.
#include "cli/options/CommandLine.h"

int main (int argc, char* argv[])
{
    if (argc != 2)
        return 2;

    return juce::File (juce::CharPointer_UTF8 (argv[1])).replaceWithText (CommandLine::bashCompletion(), false, false, "\n") ? 0 : 1;
}
