#include "cli/Tool.h"
#include "cli/ExitCodes.h"
#include "cli/options/CommandLine.h"
#include "cli/output/Messages.h"
#include "cli/output/Terminal.h"
#include "midi/MidiPorts.h"
#include "rules/OutsideText.h"

#include <juce_events/juce_events.h>


int runTool (const std::vector<std::string>& bytes, const std::atomic<bool>& interrupted)
{
    // Only well-formed UTF-8 becomes text: JUCE takes it on trust.
    juce::StringArray args;

    for (size_t i = 0; i < bytes.size(); ++i)
    {
        if (const auto text = OutsideText::fromUtf8 (bytes[i].data(), bytes[i].size()))
        {
            args.add (*text);
            continue;
        }

        printError ("argument " + juce::String ((int) i + 1) + " is not valid UTF-8: \"" + OutsideText::withBytesVisible (bytes[i].data(), bytes[i].size()) + "\"");
        return exitUsage;
    }

    // Every relative path is taken from the working folder, whose name is bytes from outside too.
    if (const auto folder = OutsideText::workingFolderProblem(); folder.isNotEmpty())
    {
        printError (folder + "; run it from another folder");
        return exitFailure;
    }

    juce::String error;
    const auto options = CommandLine::parse (args, error);
    int status = exitFailure;

    if (! options)
    {
        printError (error);
        Terminal::printLine ("Try 'tonflasher-cli --help' for more information.", Terminal::Stream::error);
        return exitUsage;
    }

    if (options->help || options->version)
    {
        Terminal::write ((options->help ? CommandLine::help() : "tonflasher-cli " TONFLASHER_VERSION "\n").toStdString());
        status = exitSuccess;
    }
    else
    {
        MidiPorts::routePlatformDiagnostics();

        {
            // The engine's clocks run on the message loop. Every port is closed
            // by the time JUCE has shut down.
            const juce::ScopedJuceInitialiser_GUI juceInitialiser;
            status = options->run (*options, interrupted);
        }

        MidiPorts::releasePlatformService();
    }

    // What was printed is what the command did: lost output is a failure,
    // but for flash, whose status says what the device now holds.
    if (const auto problem = Terminal::outputProblem(); problem.isNotEmpty())
    {
        printError (problem);

        if (status == exitSuccess && options->command != "flash")
            status = exitFailure;
    }

    return status;
}
