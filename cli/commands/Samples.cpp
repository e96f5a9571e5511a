#include "cli/commands/Samples.h"
#include "cli/ExitCodes.h"
#include "cli/options/SharedOptions.h"
#include "cli/output/Messages.h"
#include "cli/output/Terminal.h"
#include "sim/SampleFirmware.h"


namespace
{
int writeSamples (const juce::String& folder, const std::atomic<bool>& interrupted)
{
    juce::String error;
    const auto files = SampleFirmware::writeSamples (fileFromArgument (folder), error);

    // Ctrl-C ends a write into a reader that has stalled (a FIFO in the folder).
    if (files.isEmpty())
    {
        printError (error);
        return interrupted ? exitInterrupted : exitFailure;
    }

    for (auto& f : files)
        Terminal::printLine (f.getFullPathName());

    return exitSuccess;
}
} // namespace

void addSamplesCommand (CLI::App& app, CliOptions& o)
{
    auto* command = app.add_subcommand ("samples", "write sample firmware files into DIR");
    command->footer ("tonflasher-cli samples samples");
    SharedOptions::addArgument (*command, "DIR", o.path);
    SharedOptions::addHelpAndVersion (*command);
    SharedOptions::refuseMoreArguments (*command); // last: every option is checked before it

    command->callback ([&o] { o.run = [] (const CliOptions& c, const std::atomic<bool>& interrupted) { return writeSamples (c.path, interrupted); }; });
}
