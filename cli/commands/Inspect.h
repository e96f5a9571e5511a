#pragma once

#include "cli/options/CliOptions.h"

/** inspect FILE: a firmware file's kind, start address (a Readme image's),
    size line, SHA-256 and description, as text or one JSON object.
*/
int inspect (const juce::String& path, const OutputOptions& output);
