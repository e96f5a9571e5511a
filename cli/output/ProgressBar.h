#pragma once

#include <juce_core/juce_core.h>

/** The command line's one progress bar: "[#####-----]  50%  10.0/20.0 KiB",
    `width` marks wide; for a flash on a terminal and for each row of flash
    --all's board.
*/
juce::String progressBar (juce::int64 bytes, juce::int64 total, int width);
