#pragma once

#include <juce_core/juce_core.h>

/** samples DIR: writes the sample firmware files into the folder and prints their paths. */
int writeSamples (const juce::String& folder);
