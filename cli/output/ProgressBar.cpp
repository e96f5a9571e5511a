/*
 * Draws a bar from bytes over total, rounded down: 999 of 1000 at width 20 gives 19 marks and 99%.
 */
#include "cli/output/ProgressBar.h"

juce::String progressBar (juce::int64 bytes, juce::int64 total, int width)
{
    // A total of zero shows as complete, avoiding the division.
    const double fraction = total > 0 ? (double) bytes / (double) total : 1.0;
    const int filled = (int) (fraction * width);

    return "[" + juce::String::repeatedString ("#", filled) + juce::String::repeatedString ("-", width - filled) + "] " + juce::String ((int) (fraction * 100.0)).paddedLeft (' ', 3) + "%  " + juce::String ((double) bytes / 1024.0, 1) + "/" + juce::String ((double) total / 1024.0, 1) + " KiB";
}
