#include "cli/Commands.h"
#include "cli/ExitCodes.h"
#include "midi/MidiPorts.h"

#include <juce_events/juce_events.h>

#include <csignal>
#include <iostream>

namespace
{
std::atomic<bool> interrupted { false };

extern "C" void onInterrupt (int)
{
    interrupted = true;
}
} // namespace

int main (int argc, char* argv[])
{
    juce::StringArray args;

    for (int i = 1; i < argc; ++i)
        args.add (juce::String (juce::CharPointer_UTF8 (argv[i])));

    juce::String error;
    const auto options = CliOptions::parse (args, error);

    if (! options)
    {
        std::cerr << "tonflasher-cli: " << error.toStdString() << "\n"
                  << "Try 'tonflasher-cli --help' for more information." << std::endl;
        return exitUsage;
    }

    if (options->help)
    {
        std::cout << CliOptions::usage().toStdString();
        return exitSuccess;
    }

    if (options->version)
    {
        std::cout << "tonflasher-cli 1.0.0" << std::endl;
        return exitSuccess;
    }

    MidiPorts::silencePlatformDiagnostics();
    std::signal (SIGINT, onInterrupt);

    // The engine's clocks run on the message loop.
    const juce::ScopedJuceInitialiser_GUI juceInitialiser;
    return runCommand (*options, interrupted);
}
