#include "cli/Commands.h"
#include "cli/ConsoleFlasher.h"
#include "cli/ExitCodes.h"
#include "cli/JsonLines.h"
#include "cli/PortChoice.h"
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

bool quietOrJson (const CliOptions& o)
{
    return o.output == CliOptions::Output::quiet || o.output == CliOptions::Output::json;
}

/** The devices a command attached for its run: simulated devices or a raw stream. */
struct Session
{
    std::vector<std::unique_ptr<SimulatedDevice>> simulators;
    std::unique_ptr<RawMidiStreamPort> stream;
    juce::String streamError;
    juce::String inputSpec, outputSpec;
};

// Opens --port's stream; false, with the reason kept, when it cannot (yet).
bool openStream (const CliOptions& o, Session& session)
{
    RawMidiStream::Options options;
    options.baudRate = o.baudRate;
    session.stream = RawMidiStreamPort::open (o.streamPath, options, session.streamError);
    return session.stream != nullptr;
}

// The k-th simulated device: the first as the options say, the others numbered.
SimulatedDevice::Settings simulatorSettings (const CliOptions& o, int k)
{
    auto s = o.simSettings;

    if (k > 0)
    {
        const auto number = juce::String (k + 1);
        s.inputName = s.outputName = "Tonflasher Simulator " + number + " DFU-MIDI";
        s.inputIdentifier = "sim" + number + ":DFU-MIDI:in";
        s.outputIdentifier = "sim" + number + ":DFU-MIDI:out";
        s.identity[10] = (juce::uint8) ('1' + k);
    }

    return s;
}

// Attaches the simulated devices or the raw stream. Returns an exit status, or -1 to go on.
int attach (const CliOptions& o, Session& session)
{
    session.inputSpec = o.inputPort;
    session.outputSpec = o.outputPort;

    if (o.simulate)
    {
        for (int k = 0; k < o.simDevices; ++k)
        {
            session.simulators.push_back (std::make_unique<SimulatedDevice> (simulatorSettings (o, k)));
            session.simulators.back()->setFaults (o.simFaults);
        }
    }

    if (o.streamPath.isNotEmpty())
    {
        // The stream's ports are named and identified by its path. With --wait
        // a stream that is not there yet is tried again, as a device is.
        session.inputSpec = session.outputSpec = o.streamPath;

        if (! openStream (o, session) && o.waitSeconds <= 0.0)
        {
            printError (o.streamPath + ": " + session.streamError);
            return exitNoDevice;
        }
    }

    return -1;
}

// The exit status for a choice that failed, after saying why.
int exitStatusFor (PortChoice::Outcome outcome, const juce::String& problem)
{
    printError (problem);
    return outcome == PortChoice::Outcome::ambiguous ? exitUsage : exitNoDevice;
}

// With no platform MIDI ports at all, the likely reason is worth saying.
void explainMissingPorts (const CliOptions& o)
{
    if (o.streamPath.isNotEmpty() || o.output == CliOptions::Output::json)
        return;

    if (juce::MidiInput::getAvailableDevices().isEmpty() && juce::MidiOutput::getAvailableDevices().isEmpty())
        if (const auto problem = MidiPorts::platformServiceProblem(); problem.isNotEmpty())
            printError (problem);
}

void openPorts (MIDI_DFU& engine, const PortChoice& choice)
{
    engine.closeDevices();

    // As discovery does: input first; a position past the list's end opens nothing.
    if (choice.input < choice.inputs.size())
        engine.openInputDevice (choice.input);

    if (choice.output < choice.outputs.size())
        engine.openOutputDevice (choice.output);
}

ConsoleFlasher::Style styleFor (const CliOptions& o)
{
    switch (o.output)
    {
        case CliOptions::Output::json:      return ConsoleFlasher::Style::json;
        case CliOptions::Output::quiet:     return ConsoleFlasher::Style::quiet;
        case CliOptions::Output::verbose:   return ConsoleFlasher::Style::verbose;
        case CliOptions::Output::automatic: break;
    }

    return isatty (1) ? ConsoleFlasher::Style::terminal : ConsoleFlasher::Style::log;
}

/** Chooses the ports and asks the device behind them to answer, again and
    again until one does or --wait runs out; a device being plugged in appears
    in the lists on its own. Returns an exit status, or -1 once `choice` holds
    the ports (whose device answered, when `handshake` is set).
*/
int waitForDevice (const CliOptions& o, Session& session, ConsoleFlasher& engine, bool handshake,
                   bool refuseSeveral, PortChoice& choice, const std::atomic<bool>& interrupted)
{
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + o.waitSeconds * 1000.0;
    bool announced = false;

    for (;;)
    {
        juce::String problem;
        auto outcome = PortChoice::Outcome::noSuchPort;

        if (o.streamPath.isNotEmpty() && session.stream == nullptr && ! openStream (o, session))
            problem = o.streamPath + ": " + session.streamError;
        else
            outcome = PortChoice::choose (session.inputSpec, session.outputSpec, choice, problem);

        if (outcome == PortChoice::Outcome::ambiguous)
            return exitStatusFor (outcome, problem);

        if (outcome == PortChoice::Outcome::chosen && refuseSeveral && choice.discoveryHadSeveral())
        {
            printError ("more than one target device candidate; flash does not guess which one to write:\n"
                        + choice.describeCandidates());
            return exitUsage;
        }

        if (outcome == PortChoice::Outcome::chosen)
        {
            openPorts (engine, choice);

            if (! handshake || (! choice.inputs.isEmpty() && engine.detectTargetDevice (300) == 0))
                return -1;
        }

        if (interrupted)
            return exitInterrupted;

        if (juce::Time::getMillisecondCounterHiRes() >= deadline)
        {
            if (outcome != PortChoice::Outcome::chosen)
                return exitStatusFor (outcome, problem);

            return -1; // the caller reports that no device answered
        }

        if (! announced && ! quietOrJson (o))
        {
            std::cerr << "tonflasher-cli: waiting up to " << juce::String (o.waitSeconds).toStdString()
                      << " s for a target device" << std::endl;
            announced = true;
        }

        for (int i = 0; i < 5 && ! interrupted; ++i)
            juce::Thread::sleep (50);
    }
}

//==============================================================================
int listPorts (const CliOptions& o)
{
    Session session;

    if (const int status = attach (o, session); status >= 0)
        return status;

    explainMissingPorts (o);

    auto describe = [&o] (const char* heading, const juce::Array<juce::MidiDeviceInfo>& devices)
    {
        const auto texts = MidiPorts::recognitionTexts (devices);
        const int chosen = TargetPatterns::firstCandidate (texts);
        juce::Array<juce::var> entries;

        if (o.output != CliOptions::Output::json)
            std::cout << heading << ":" << (devices.isEmpty() ? " none" : "") << std::endl;

        for (int i = 0; i < devices.size(); ++i)
        {
            const auto match = TargetPatterns::matchIn (texts[i]);

            if (o.output == CliOptions::Output::json)
            {
                entries.add (JsonLines::object ({ { "index", i },
                                                  { "name", devices[i].name },
                                                  { "identifier", devices[i].identifier },
                                                  { "recognisedBy", texts[i] },
                                                  { "match", match.isEmpty() ? juce::var() : juce::var (match) },
                                                  { "chosen", i == chosen } }));
                continue;
            }

            // Where the text that was matched is not the identifier (Linux), it is shown too.
            std::cout << (i == chosen ? "* " : match.isNotEmpty() ? "+ " : "  ") << PortChoice::describe (i, devices[i]).toStdString()
                      << (match.isNotEmpty() ? "  matches \"" + match.toStdString() + "\"" : std::string())
                      << (texts[i] != devices[i].identifier ? "  in \"" + texts[i].toStdString() + "\"" : std::string())
                      << std::endl;
        }

        return juce::var (entries);
    };

    const auto inputs = describe ("MIDI inputs", MidiPorts::getInputDevices());
    const auto outputs = describe ("MIDI outputs", MidiPorts::getOutputDevices());

    if (o.output == CliOptions::Output::json)
        JsonLines::print (JsonLines::object ({ { "inputs", inputs }, { "outputs", outputs } }));

    return exitSuccess;
}

int identify (const CliOptions& o, const std::atomic<bool>& interrupted)
{
    Session session;

    if (const int status = attach (o, session); status >= 0)
        return status;

    MidiTrace trace (o.output == CliOptions::Output::json);
    ConsoleFlasher engine (styleFor (o), o.trace ? &trace : nullptr);
    engine.printDeviceReports = false;

    PortChoice choice;

    if (const int status = waitForDevice (o, session, engine, true, false, choice, interrupted); status >= 0)
        return status;

    // Discovery's pick, and each further pair of candidates: the k-th input with the k-th output.
    struct Answer { juce::String name; int input, output; bool found; };
    std::vector<Answer> answers;
    const bool found = engine.lastTargetDevice() != MIDI_DFU::noTargetDeviceText() && engine.lastTargetDevice().isNotEmpty();
    answers.push_back ({ found ? engine.lastTargetDevice() : MIDI_DFU::noTargetDeviceText(), choice.input, choice.output, found });

    if (choice.inputDiscovered && choice.outputDiscovered)
    {
        for (int k = 1; k < juce::jmin (choice.inputCandidates.size(), choice.outputCandidates.size()); ++k)
        {
            auto pair = choice;
            pair.input = choice.inputCandidates[k];
            pair.output = choice.outputCandidates[k];
            openPorts (engine, pair);
            const bool answered = engine.detectTargetDevice (300) == 0;
            answers.push_back ({ engine.lastTargetDevice(), pair.input, pair.output, answered });
        }
    }

    if (answers.size() == 1 && ! found)
        explainMissingPorts (o);

    bool anyFound = false;
    juce::Array<juce::var> devices;

    for (auto& a : answers)
    {
        anyFound = anyFound || a.found;
        const auto inputName = a.input < choice.inputs.size() ? choice.inputs[a.input].name : juce::String();
        const auto outputName = a.output < choice.outputs.size() ? choice.outputs[a.output].name : juce::String();

        devices.add (JsonLines::object ({ { "found", a.found }, { "name", a.found ? juce::var (a.name) : juce::var() },
                                          { "input", inputName }, { "output", outputName } }));

        if (o.output == CliOptions::Output::json)
            continue;

        if (answers.size() == 1)
            std::cout << a.name.toStdString() << std::endl;
        else
            std::cout << a.name.toStdString() << "  (in " << a.input << " " << inputName.toStdString()
                      << ", out " << a.output << " " << outputName.toStdString() << ")" << std::endl;
    }

    if (o.output == CliOptions::Output::json)
        JsonLines::print (JsonLines::object ({ { "found", anyFound }, { "name", found ? juce::var (answers[0].name) : juce::var() },
                                               { "devices", devices } }));

    return anyFound ? exitSuccess : exitNoDevice;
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

    if (o.output == CliOptions::Output::json)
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
        case R::success:           return exitSuccess;
        case R::noDevice:          return exitNoDevice;
        case R::fileMissing:
        case R::readError:
        case R::fileTooLarge:      return exitBadFile;
        case R::addressOutOfRange: return exitOutOfRange;
        case R::refused:           return exitRefused;
        case R::aborted:           return exitAborted;
        case R::timeOut:           return exitTimedOut;
        case R::stopped:           return exitInterrupted;
        case R::notRun:            break;
    }

    return exitFailure;
}

// The simulated device whose output the engine wrote to.
const SimulatedDevice* flashedSimulator (const Session& session, const PortChoice& choice)
{
    for (auto& s : session.simulators)
        if (choice.output < choice.outputs.size() && choice.outputs[choice.output].identifier == s->getSettings().outputIdentifier)
            return s.get();

    return nullptr;
}

int flash (const CliOptions& o, const std::atomic<bool>& interrupted)
{
    const auto file = fileFromArgument (o.file);

    if (! file.exists())
    {
        printError (o.file + ": " + TRANS ("File is not exists"));
        return exitBadFile;
    }

    // Looks only at a regular file: a pipe is refused by the engine, unopened.
    const auto info = FirmwareFileInfo::inspect (file);
    auto address = (int) o.address;

    if (info.kind == FirmwareFileInfo::Kind::readmeImage)
    {
        if (o.addressGiven && info.startAddress != address)
            printError ("the Readme header's start address " + StartAddress::format (info.startAddress)
                        + " is used, not " + StartAddress::format (address));

        address = info.startAddress;
    }

    if (interrupted)
        return exitInterrupted;

    Session session;

    if (const int status = attach (o, session); status >= 0)
        return status;

    MidiTrace trace (o.output == CliOptions::Output::json);
    ConsoleFlasher engine (styleFor (o), o.trace ? &trace : nullptr);
    PortChoice choice;

    // With --wait, a device must have answered before the update begins.
    engine.printDeviceReports = false;

    if (const int status = waitForDevice (o, session, engine, o.waitSeconds > 0.0, true, choice, interrupted); status >= 0)
        return status;

    engine.printDeviceReports = true;
    const auto result = engine.flash (address, file, interrupted);
    const int status = exitStatusFor (result);

    if (result == MIDI_DFU::UpdateResult::noDevice)
        explainMissingPorts (o);

    if (o.output == CliOptions::Output::json)
        JsonLines::print (JsonLines::object ({ { "event", "result" },
                                               { "success", result == MIDI_DFU::UpdateResult::success },
                                               { "exitStatus", status },
                                               { "status", engine.lastStatusLine() },
                                               { "address", StartAddress::format (address) } }));

    if (o.dumpFlashPath.isNotEmpty())
    {
        const auto* simulator = flashedSimulator (session, choice);

        if (simulator == nullptr || ! dumpFlash (*simulator, fileFromArgument (o.dumpFlashPath)))
        {
            printError ("cannot write " + o.dumpFlashPath);
            return status == exitSuccess ? exitFailure : status;
        }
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

bool dumpFlash (const SimulatedDevice& device, const juce::File& file)
{
    device.waitUntilIdle (5000);

    // The block the last accepted header announced, from its start on.
    juce::uint32 start = 0;
    bool announced = false;

    for (auto& r : device.getReceived())
    {
        if (r.kind == SimulatedDevice::Kind::blockHeader && r.replyCode == 0x05)
        {
            start = r.address;
            announced = true;
        }
    }

    const auto words = announced ? device.readFlash (start, device.writtenRunFrom (start)) : juce::MemoryBlock();

    // replaceWithData deletes the file for no bytes: an empty dump is an empty file.
    return words.getSize() == 0 ? (file.deleteFile() && file.create().wasOk())
                                : file.replaceWithData (words.getData(), words.getSize());
}

int runCommand (const CliOptions& o, const std::atomic<bool>& interrupted)
{
    if (o.command == "list")     return listPorts (o);
    if (o.command == "identify") return identify (o, interrupted);
    if (o.command == "inspect")  return inspect (o);
    if (o.command == "flash")    return flash (o, interrupted);
    if (o.command == "samples")  return writeSamples (o);
    if (o.command == "serve")    return serve (o, interrupted);

    jassertfalse; // parse() accepts no other command
    return exitUsage;
}
