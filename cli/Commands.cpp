#include "cli/Commands.h"
#include "cli/ConsoleFlasher.h"
#include "cli/ExitCodes.h"
#include "cli/JsonLines.h"
#include "midi/RawMidiStreamPort.h"
#include "rules/FirmwareFileInfo.h"
#include "rules/StartAddress.h"
#include "rules/TargetPatterns.h"
#include "sim/SampleFirmware.h"

#include <iostream>

#if JUCE_WINDOWS
 #include <io.h>
 #define isatty _isatty
#else
 #include <unistd.h>
#endif

namespace
{
void printError (const juce::String& text)
{
    std::cerr << "tonflasher-cli: " << text.toStdString() << std::endl;
}

juce::File fileFromArgument (const juce::String& path)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile (path);
}

/** The ports the command works with, and the devices it attached for the run. */
struct Session
{
    std::unique_ptr<SimulatedDevice> simulator;
    std::unique_ptr<RawMidiStreamPort> stream;
    int inputIndex = -1, outputIndex = -1;
    int numInputs = 0;
};

// A port named by its number in `list`, its name or its identifier.
int findPort (const juce::String& spec, const juce::Array<juce::MidiDeviceInfo>& devices)
{
    if (spec.containsOnly ("0123456789") && spec.length() < 9)
        return spec.getIntValue() < devices.size() ? spec.getIntValue() : -1;

    for (int i = 0; i < devices.size(); ++i)
        if (devices[i].name == spec || devices[i].identifier == spec)
            return i;

    return -1;
}

// Attaches the simulated device or a raw stream, then chooses the ports as asked,
// or as the window's discovery does. Returns an exit status, or -1 to go on.
int prepareSession (const CliOptions& o, Session& session)
{
    auto inputSpec = o.inputPort, outputSpec = o.outputPort;

    if (o.simulate)
    {
        session.simulator = std::make_unique<SimulatedDevice> (o.simSettings);
        session.simulator->setFaults (o.simFaults);
    }

    if (o.streamPath.isNotEmpty())
    {
        juce::String error;
        RawMidiStream::Options options;
        options.baudRate = o.baudRate;
        session.stream = RawMidiStreamPort::open (o.streamPath, options, error);

        if (session.stream == nullptr)
        {
            printError (o.streamPath + ": " + error);
            return exitNoDevice;
        }

        inputSpec = outputSpec = session.stream->getIdentifier();
    }

    const auto inputs = MidiPorts::getInputDevices();
    const auto outputs = MidiPorts::getOutputDevices();
    session.numInputs = inputs.size();

    session.inputIndex = inputSpec.isEmpty() ? TargetPatterns::firstCandidate (inputs) : findPort (inputSpec, inputs);
    session.outputIndex = outputSpec.isEmpty() ? TargetPatterns::firstCandidate (outputs) : findPort (outputSpec, outputs);

    if (session.inputIndex < 0)
    {
        printError ("no MIDI input \"" + inputSpec + "\" (see: tonflasher-cli list)");
        return exitNoDevice;
    }

    if (session.outputIndex < 0)
    {
        printError ("no MIDI output \"" + outputSpec + "\" (see: tonflasher-cli list)");
        return exitNoDevice;
    }

    return -1;
}

void openPorts (MIDI_DFU& engine, const Session& session)
{
    // As discovery does: input first; an index past the list's end opens nothing.
    if (session.inputIndex < session.numInputs)
        engine.openInputDevice (session.inputIndex);

    if (session.outputIndex < MidiPorts::getOutputDevices().size())
        engine.openOutputDevice (session.outputIndex);
}

ConsoleFlasher::Style styleFor (const CliOptions& o)
{
    if (o.json)
        return ConsoleFlasher::Style::json;

    return isatty (1) ? ConsoleFlasher::Style::terminal : ConsoleFlasher::Style::lines;
}

//==============================================================================
int listPorts (const CliOptions& o)
{
    Session session;

    if (const int status = prepareSession (o, session); status >= 0)
        return status;

    auto describe = [&o] (const char* heading, const juce::Array<juce::MidiDeviceInfo>& devices)
    {
        const int chosen = TargetPatterns::firstCandidate (devices);
        juce::Array<juce::var> entries;

        if (! o.json)
            std::cout << heading << ":" << (devices.isEmpty() ? " none" : "") << std::endl;

        for (int i = 0; i < devices.size(); ++i)
        {
            const auto match = TargetPatterns::matchIn (devices[i].identifier);

            if (o.json)
            {
                entries.add (JsonLines::object ({ { "index", i },
                                                  { "name", devices[i].name },
                                                  { "identifier", devices[i].identifier },
                                                  { "match", match.isEmpty() ? juce::var() : juce::var (match) },
                                                  { "chosen", i == chosen } }));
                continue;
            }

            std::cout << (i == chosen ? "* " : match.isNotEmpty() ? "+ " : "  ") << i << "  "
                      << devices[i].name.toStdString() << "  [" << devices[i].identifier.toStdString() << "]"
                      << (match.isNotEmpty() ? "  matches \"" + match.toStdString() + "\"" : std::string())
                      << std::endl;
        }

        return juce::var (entries);
    };

    const auto inputs = describe ("MIDI inputs", MidiPorts::getInputDevices());
    const auto outputs = describe ("MIDI outputs", MidiPorts::getOutputDevices());

    if (o.json)
        JsonLines::print (JsonLines::object ({ { "inputs", inputs }, { "outputs", outputs } }));

    return exitSuccess;
}

int identify (const CliOptions& o)
{
    Session session;

    if (const int status = prepareSession (o, session); status >= 0)
        return status;

    ConsoleFlasher engine (styleFor (o));
    engine.printDeviceReports = false;
    openPorts (engine, session);

    // As the window's discovery: with no input at all, no handshake is tried.
    const bool found = session.numInputs > 0 && engine.detectTargetDevice (300) == 0;
    const auto text = found ? engine.lastTargetDevice() : MIDI_DFU::noTargetDeviceText();

    if (o.json)
        JsonLines::print (JsonLines::object ({ { "found", found }, { "name", found ? juce::var (text) : juce::var() } }));
    else
        std::cout << text.toStdString() << std::endl;

    return found ? exitSuccess : exitNoDevice;
}

int inspect (const CliOptions& o)
{
    const auto file = fileFromArgument (o.file);

    if (! file.existsAsFile())
    {
        printError (o.file + ": " + TRANS ("File is not exists"));
        return exitBadFile;
    }

    const auto info = FirmwareFileInfo::inspect (file);
    const bool readme = info.kind == FirmwareFileInfo::Kind::readmeImage;

    if (o.json)
    {
        JsonLines::print (JsonLines::object ({ { "file", file.getFullPathName() },
                                               { "kind", FirmwareFileInfo::kindName (info.kind) },
                                               { "startAddress", readme ? juce::var (StartAddress::format (info.startAddress)) : juce::var() },
                                               { "sizeLine", info.sizeLine },
                                               { "sizeInBytes", info.size },
                                               { "description", info.description } }));
        return exitSuccess;
    }

    std::cout << "File:          " << file.getFullPathName().toStdString() << "\n"
              << "Kind:          " << FirmwareFileInfo::kindName (info.kind).toStdString() << "\n";

    if (readme)
        std::cout << "Start address: " << StartAddress::format (info.startAddress).toStdString() << "\n";

    std::cout << info.sizeLine.toStdString() << "\n"
              << "Description:\n" << info.description.toStdString() << std::endl;
    return exitSuccess;
}

int exitStatusFor (MIDI_DFU::UpdateResult result)
{
    using R = MIDI_DFU::UpdateResult;

    switch (result)
    {
        case R::success:      return exitSuccess;
        case R::noDevice:     return exitNoDevice;
        case R::fileMissing:
        case R::readError:
        case R::fileTooLarge: return exitBadFile;
        case R::refused:      return exitRefused;
        case R::aborted:      return exitAborted;
        case R::timeOut:      return exitTimedOut;
        case R::addressOutOfRange: return exitOutOfRange;
        case R::stopped:      return exitInterrupted;
        case R::notRun:       break;
    }

    return exitFailure;
}

bool dumpFlash (const SimulatedDevice& device, int address, const juce::String& path)
{
    device.waitUntilIdle (5000);
    const auto start = (juce::uint32) address & 0x0fffffffu;
    const auto words = device.readFlash (start, device.writtenRunFrom (start));
    return fileFromArgument (path).replaceWithData (words.getData(), words.getSize())
        || words.getSize() == 0; // replaceWithData deletes the file for no bytes: an empty dump
}

int flash (const CliOptions& o, const std::atomic<bool>& interrupted)
{
    const auto file = fileFromArgument (o.file);

    if (! file.existsAsFile())
    {
        printError (o.file + ": " + TRANS ("File is not exists"));
        return exitBadFile;
    }

    const auto info = FirmwareFileInfo::inspect (file);
    auto address = (int) o.address;

    if (interrupted)
        return exitInterrupted;

    if (info.kind == FirmwareFileInfo::Kind::readmeImage)
    {
        if (o.addressGiven && info.startAddress != address)
            printError ("the Readme header's start address " + StartAddress::format (info.startAddress)
                        + " is used, not " + StartAddress::format (address));

        address = info.startAddress;
    }

    Session session;

    if (const int status = prepareSession (o, session); status >= 0)
        return status;

    ConsoleFlasher engine (styleFor (o));
    openPorts (engine, session);

    const auto result = engine.flash (address, file, interrupted);
    const int status = exitStatusFor (result);

    if (o.json)
        JsonLines::print (JsonLines::object ({ { "event", "result" },
                                               { "success", result == MIDI_DFU::UpdateResult::success },
                                               { "exitStatus", status },
                                               { "status", engine.lastStatusLine() },
                                               { "address", StartAddress::format (address) } }));

    if (session.simulator != nullptr && o.dumpFlashPath.isNotEmpty()
        && ! dumpFlash (*session.simulator, address, o.dumpFlashPath))
    {
        printError ("cannot write " + o.dumpFlashPath);
        return status == exitSuccess ? exitFailure : status;
    }

    return status;
}

int writeSamples (const CliOptions& o)
{
    juce::String error;
    const auto files = SampleFirmware::writeSamples (fileFromArgument (o.file), error);

    if (files.isEmpty())
    {
        printError (error);
        return exitFailure;
    }

    for (auto& f : files)
        std::cout << f.getFullPathName().toStdString() << std::endl;

    return exitSuccess;
}
} // namespace

int runCommand (const CliOptions& o, const std::atomic<bool>& interrupted)
{
    if (o.command == "list")     return listPorts (o);
    if (o.command == "identify") return identify (o);
    if (o.command == "inspect")  return inspect (o);
    if (o.command == "flash")    return flash (o, interrupted);
    if (o.command == "samples")  return writeSamples (o);

    jassertfalse; // parse() accepts no other command
    return exitUsage;
}
