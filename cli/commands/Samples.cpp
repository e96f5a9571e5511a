#include "cli/commands/Samples.h"
#include "cli/ExitCodes.h"
#include "cli/options/CliOptions.h"
#include "cli/output/Messages.h"
#include "cli/output/Terminal.h"
#include "sim/SampleFirmware.h"


int writeSamples (const juce::String& folder)
{
    juce::String error;
    const auto files = SampleFirmware::writeSamples (fileFromArgument (folder), error);

    if (files.isEmpty())
    {
        printError (error);
        return exitFailure;
    }

    for (auto& f : files)
        Terminal::printLine (f.getFullPathName());

    return exitSuccess;
}
