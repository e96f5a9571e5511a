#include "cli/commands/Samples.h"
#include "cli/ExitCodes.h"
#include "cli/options/CliOptions.h"
#include "cli/output/Messages.h"
#include "sim/SampleFirmware.h"

#include <iostream>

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
        std::cout << f.getFullPathName().toStdString() << std::endl;

    return exitSuccess;
}
