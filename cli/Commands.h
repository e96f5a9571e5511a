#pragma once

#include "cli/CliOptions.h"
#include "dfu/UpdateRecord.h"

#include <atomic>

/** Runs the command the options name; returns the exit status (ExitCodes.h). */
int runCommand (const CliOptions& options, const std::atomic<bool>& interrupted);

/** serve: the simulated device on a raw MIDI byte stream, until interrupted (ServeCommand.cpp). */
int serve (const CliOptions& options, const std::atomic<bool>& interrupted);

/** --dump-flash: what the device's flash holds of the last block announced,
    from its start on, as little-endian words. False when the file cannot be written.
*/
bool dumpFlash (const SimulatedDevice& device, const juce::File& file);

/** flash --all: FILE into every target candidate that answers, all at once (FlashAll.cpp). */
int flashAll (const CliOptions& options, const std::atomic<bool>& interrupted);

/** A path from the command line, taken from the working directory. */
juce::File fileFromArgument (const juce::String& path);

/** The exit status for how an update ended. */
int exitStatusFor (UpdateResult result);

/** Writes the update's record where --log says, or into the records' folder
    (not with --no-log); after a failed update, says on standard error where,
    after `whose` (which unit of flash --all).
*/
void keepRecord (const CliOptions& options, const UpdateRecord& record, int status, const juce::String& whose = {});

/** The file as the update will check it: inspected now, with --sha256's checksum required. */
FirmwareFileInfo inspectForUpdate (const CliOptions& options, const juce::File& file);

/** The word address an update of this file starts at: a Readme image's own
    (saying so on standard error when --address named another), else --address.
*/
int startAddressFor (const CliOptions& options, const FirmwareFileInfo& info);
