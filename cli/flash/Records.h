#pragma once

#include "cli/options/CliOptions.h"
#include "dfu/UpdateRecord.h"

/** Writes an update's record where --log says, or into the records' folder
    (none with --no-log). After a failed update, says on standard error where
    it is, after `whose` ("unit 2: " with flash --all).
*/
void keepRecord (const UpdateRecord& record, int status, const FlashOptions& flash, const juce::String& whose);
