/*
 * Carries out one command of the command line and turns its outcome into an exit status.
 * runCommand picks the handler by name; those that need ports build a Session, attach it, and stop
 * with its status if it gives one. identify and flash then let the session wait for a device,
 * which fills a PortChoice, and drive a ConsoleFlasher from there. flash goes on to inspect the
 * file, run the update with its retries, and close the update's record. The interrupted flag is
 * read between steps and handed to the waits and the update, so Ctrl-C ends them with a status of
 * their own.
 */
#include "cli/Commands.h"
#include "cli/ExitCodes.h"
#include "cli/JsonLines.h"
#include "cli/Session.h"
#include "rules/FirmwareFileInfo.h"
#include "rules/ImageChecksum.h"
#include "rules/PrintableText.h"
#include "rules/StartAddress.h"
#include "rules/TargetPatterns.h"
#include "sim/SampleFirmware.h"

#include <iostream>

// getChildFile returns an absolute path unchanged, so from /tmp "fw.bin" becomes /tmp/fw.bin while
// "/a/fw.bin" stays as it is.
juce::File fileFromArgument (const juce::String& path)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile (path);
}

namespace
{
//==============================================================================
int listPorts (const CliOptions& o)
{
    Session session (o);

    if (const auto status = session.attach())
        return *status;

    explainMissingPorts (o);

    // Does double duty: in the text modes it prints the list and returns an empty array, in JSON
    // mode it prints nothing and returns the entries. It runs once for inputs and once for
    // outputs, so each direction has its own chosen port.
    auto describe = [&o] (const char* heading, const juce::Array<juce::MidiDeviceInfo>& devices) {
        const auto texts = MidiPorts::recognitionTexts (devices);
        // The index is compared with i below, so texts must stay parallel to devices: one text for
        // each device, in the same order.
        const int chosen = TargetPatterns::firstCandidate (texts);
        juce::Array<juce::var> entries;

        if (o.output != CliOptions::Output::json)
            std::cout << heading << ":" << (devices.isEmpty() ? " none" : "") << std::endl;

        for (int i = 0; i < devices.size(); ++i)
        {
            const auto match = TargetPatterns::matchIn (texts[i]);

            if (o.output == CliOptions::Output::json)
            {
                // "match" is null, not an empty string, for a port that fits no pattern. "chosen"
                // is true for the first candidate alone, though later ports may match too.
                entries.add (JsonLines::object ({ { "index", i },
                                                  { "name", devices[i].name },
                                                  { "identifier", devices[i].identifier },
                                                  { "recognisedBy", texts[i] },
                                                  { "match", match.isEmpty() ? juce::var() : juce::var (match) },
                                                  { "chosen", i == chosen } }));
                continue;
            }

            // Where the text that was matched is not the identifier (Linux), it is shown too.
            const char* mark = i == chosen ? "* " : (match.isNotEmpty() ? "+ " : "  ");
            // With two matching ports and one other, the first match is marked "* ", the second "+
            // ", and the other gets two spaces, which keeps the columns aligned.
            std::cout << mark
                      << PortChoice::describe (i, devices[i]).toStdString()
                      << (match.isNotEmpty() ? "  matches \"" + match.toStdString() + "\"" : std::string())
                      << (texts[i] != devices[i].identifier ? "  in \"" + PrintableText::of (texts[i]).toStdString() + "\"" : std::string())
                      << std::endl;
        }

        return juce::var (entries);
    };

    const auto inputs = describe ("MIDI inputs", MidiPorts::getInputDevices());
    const auto outputs = describe ("MIDI outputs", MidiPorts::getOutputDevices());

    // Printed once, after both directions are gathered, so that a reader of the JSON gets inputs
    // and outputs in a single object.
    if (o.output == CliOptions::Output::json)
        JsonLines::print (JsonLines::object ({ { "inputs", inputs }, { "outputs", outputs } }));

    return exitSuccess;
}

// Asks the first pair of ports through the session's wait, then each further pair of candidates
// directly, and collects the answers before printing any of them. The exit status is success when
// at least one pair answered.
int identify (const CliOptions& o, const std::atomic<bool>& interrupted)
{
    Session session (o);

    if (const auto status = session.attach())
        return *status;

    MidiTrace trace (o.output == CliOptions::Output::json);
    ConsoleFlasher console (styleFor (o), o.trace ? &trace : nullptr);
    console.printDeviceReports = false;

    PortChoice choice;

    // The optional is tested for holding a value, not for the value itself: a status in it ends
    // the command whatever its number, and an empty one means carry on with the ports in choice.
    if (const auto status = session.waitForDevice (console.engine, true, false, o.waitSeconds, choice, interrupted))
        return *status;

    // Discovery's pick, and each further pair of candidates: the k-th input with the k-th output.
    struct Answer
    {
        juce::String name;
        int input, output;
        bool found;
    };
    std::vector<Answer> answers;
    // Taken now, before the handshakes with further pairs can change what the console remembers.
    // It stands for the first pair alone from here on.
    const bool found = console.deviceAnswered();
    answers.push_back ({ found ? console.lastTargetDevice() : MIDI_DFU::noTargetDeviceText(), choice.input, choice.output, found });

    // A port named by the user fixes the pair, so others are tried only when discovery found both
    // ends.
    if (choice.inputDiscovered && choice.outputDiscovered)
    {
        // Starts at 1 because the wait above already asked pair 0. The shorter list sets the end:
        // with three inputs and two outputs only k = 1 is tried, and the third input is left out.
        for (int k = 1; k < juce::jmin (choice.inputCandidates.size(), choice.outputCandidates.size()); ++k)
        {
            // A copy, because choice still supplies the port lists from which the names are looked
            // up below.
            auto pair = choice;
            pair.input = choice.inputCandidates[k];
            pair.output = choice.outputCandidates[k];
            openPorts (console.engine, pair);
            const bool answered = console.engine.detectTargetDevice (300) == 0;
            // The device's name is read here, before the next pair's handshake replaces it.
            answers.push_back ({ console.lastTargetDevice(), pair.input, pair.output, answered });
        }
    }

    if (answers.size() == 1 && ! found)
        explainMissingPorts (o);

    bool anyFound = false;
    juce::Array<juce::var> devices;

    for (auto& a : answers)
    {
        anyFound = anyFound || a.found;
        // An index beyond the list leaves the name empty, which covers a choice that has no listed
        // ports.
        const auto inputName = a.input < choice.inputs.size() ? PrintableText::of (choice.inputs[a.input].name) : juce::String();
        const auto outputName = a.output < choice.outputs.size() ? PrintableText::of (choice.outputs[a.output].name) : juce::String();

        devices.add (JsonLines::object ({ { "found", a.found }, { "name", a.found ? juce::var (a.name) : juce::var() }, { "input", inputName }, { "output", outputName } }));

        if (o.output == CliOptions::Output::json)
            continue;

        // A single answer is printed as the bare name; the port numbers and names are added only
        // when there are several answers to tell apart.
        if (answers.size() == 1)
            std::cout << a.name.toStdString() << std::endl;
        else
            std::cout << a.name.toStdString() << "  (in " << a.input << " " << inputName.toStdString()
                      << ", out " << a.output << " " << outputName.toStdString() << ")" << std::endl;
    }

    // The outer "found" covers all pairs but "name" is the first pair's, so it is null when only a
    // later pair answered; "devices" has the name for each pair.
    if (o.output == CliOptions::Output::json)
        JsonLines::print (JsonLines::object ({ { "found", anyFound }, { "name", found ? juce::var (answers[0].name) : juce::var() }, { "devices", devices } }));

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
    // A file beyond what the protocol can carry is never written, so never read through.
    const bool carried = StartAddress::fitsTheLengthField (info.size);
    // An empty result has two causes, too long or unreadable. The text output tells them apart by
    // testing carried again; JSON gives null for both.
    const auto sha256 = carried ? ImageChecksum::sha256OfFile (file) : std::nullopt;

    if (o.output == CliOptions::Output::json)
    {
        JsonLines::print (JsonLines::object ({ { "file", file.getFullPathName() },
                                               { "kind", FirmwareFileInfo::kindName (info.kind) },
                                               { "startAddress", readme ? juce::var (StartAddress::format (info.startAddress)) : juce::var() },
                                               { "sizeLine", info.sizeLine },
                                               { "sizeInBytes", info.size },
                                               { "sha256", sha256 ? juce::var (*sha256) : juce::var() },
                                               { "description", info.description } }));
        return exitSuccess;
    }

    std::cout << "File:          " << file.getFullPathName().toStdString() << "\n"
              << "Kind:          " << FirmwareFileInfo::kindName (info.kind).toStdString() << "\n";

    if (readme)
        std::cout << "Start address: " << StartAddress::format (info.startAddress).toStdString() << "\n";

    std::cout << info.sizeLine.toStdString() << "\n"
              << "SHA-256:       " << (sha256 ? *sha256 : juce::String (carried ? "(cannot be read)" : "(not computed: longer than the protocol can carry)")).toStdString() << "\n"
              << "Description:\n"
              << info.description.toStdString() << std::endl;
    return exitSuccess;
}

// The text goes into the update's record. A raw stream is tested first, since with --port the MIDI
// port choice is not what led to the device.
juce::String whyChosen (const CliOptions& o, const PortChoice& choice)
{
    if (o.streamPath.isNotEmpty())
        return "the raw MIDI stream of --port " + o.streamPath;

    if (choice.inputDiscovered && choice.outputDiscovered)
        return "discovery: the first target candidates";

    return "named by --in and --out";
}

// Each return before the UpdateRecord is created leaves no record behind. Once it exists, control
// runs to the end of the function, whatever the result, so that the record is completed and kept.
int flash (const CliOptions& o, const std::atomic<bool>& interrupted)
{
    const auto file = fileFromArgument (o.file);

    if (! file.exists())
    {
        printError (o.file + ": " + TRANS ("File is not exists"));
        return exitBadFile;
    }

    // An interrupt that has already arrived ends the command before any port is touched.
    if (interrupted)
        return exitInterrupted;

    Session session (o);

    if (const auto status = session.attach())
        return *status;

    // Declared before console, which holds a pointer to it: locals are destroyed in reverse order,
    // so the trace outlives its user. The session comes before both for the same reason.
    MidiTrace trace (o.output == CliOptions::Output::json);
    ConsoleFlasher console (styleFor (o), o.trace ? &trace : nullptr);
    PortChoice choice;

    // With --wait, a device must have answered before the update begins.
    console.printDeviceReports = false;

    if (const auto status = session.waitForDevice (console.engine, o.waitSeconds > 0.0, true, o.waitSeconds, choice, interrupted))
        return *status;

    // Inspected as the update begins, after any wait: the address and what the
    // worker checks the stream it sends from against are the file as it is now.
    // Looks only at a regular file: a pipe is refused by the engine, unopened.
    const auto info = inspectForUpdate (o, file);
    const auto address = startAddressFor (o, info);

    // Every attempt sends the one copy of the image that the first reads.
    const auto image = std::make_shared<FirmwareImage> (file, info);

    // The record of this update, with every attempt.
    UpdateRecord record ("tonflasher-cli");
    record.setPorts (choice.inputs, choice.outputs, choice.input, choice.output, whyChosen (o, choice));
    record.setImage (image, info, address);
    // The console keeps this raw pointer while record, declared later, is destroyed first. The
    // pointer must therefore be cleared before the function ends, and an early return added in
    // between would skip that.
    console.setRecord (&record);

    console.printDeviceReports = true;
    auto result = console.flash (address, image, interrupted);

    // --retry: an update that ended because the device fell silent or went
    // away (not one it refused or aborted) is written again, from its first
    // byte, once the device answers again.
    const double comebackSeconds = o.waitSeconds > 0.0 ? o.waitSeconds : 30.0;
    // Needed because an interrupt during the wait leaves result at timeOut, which would otherwise
    // decide the exit status.
    bool stoppedWaiting = false;

    // Attempt 1 is the update above, so --retry 2 allows attempts 2 and 3, three in all, and
    // --retry 0 never enters the loop. Any result but timeOut ends it.
    for (int attempt = 2; attempt <= o.retries + 1 && result == MIDI_DFU::UpdateResult::timeOut && ! interrupted; ++attempt)
    {
        console.printDeviceReports = false;

        // The ports are found again: a device plugged back in may have new ones.
        PortChoice again;
        const auto status = session.waitForDevice (console.engine, true, true, comebackSeconds, again, interrupted);

        // Ctrl-C while waiting: the update still ends with its record.
        if (interrupted)
        {
            stoppedWaiting = true;
            break;
        }

        // With no input listed there was no handshake to answer.
        if (status.has_value() || again.inputs.isEmpty() || ! console.deviceAnswered())
        {
            printError ("the device did not answer again within " + juce::String (comebackSeconds) + " s");
            break;
        }

        // Keeps choice in step with the ports in use, as the flash dump below looks up the
        // simulator by it.
        choice = again;
        console.beginAttempt (attempt, o.retries + 1);

        console.printDeviceReports = true;
        result = console.flash (address, image, interrupted);
    }

    int status = stoppedWaiting ? (int) exitInterrupted : exitStatusFor (result);

    if (result == MIDI_DFU::UpdateResult::noDevice)
        explainMissingPorts (o);

    if (console.lastReport().deviceWentAway)
        printError ("the device went away during the update: its MIDI port is no longer listed");

    if (result == MIDI_DFU::UpdateResult::fileChanged)
        printError (o.file + ": the file changed after it was inspected; nothing was written");

    if (result == MIDI_DFU::UpdateResult::checksumMismatch)
        printError (o.file + ": its SHA-256 is " + image->sha256().value_or ("unknown") + ", not " + o.sha256 + "; nothing was written");

    if (o.output == CliOptions::Output::json)
        JsonLines::print (JsonLines::object ({ { "event", "result" },
                                               { "success", result == MIDI_DFU::UpdateResult::success },
                                               { "exitStatus", status },
                                               { "status", console.lastStatusLine() },
                                               { "address", StartAddress::format (address) } }));

    if (o.dumpFlashPath.isNotEmpty())
    {
        // No simulator for these ports counts as a failed dump, with the same message as a file
        // that cannot be written.
        const auto* simulator = session.flashedSimulator (choice);

        if (simulator == nullptr || ! dumpFlash (*simulator, fileFromArgument (o.dumpFlashPath)))
        {
            printError ("cannot write " + o.dumpFlashPath);
            // Only a success is turned into a failure; a status that already tells why the update
            // failed is kept.
            status = status == exitSuccess ? exitFailure : status;
        }
    }

    console.setRecord (nullptr);
    // Set after the dump, which can still change the status, so the record and the process agree
    // on it.
    record.setExitStatus (status);
    keepRecord (o, record, status);
    return status;
}

int writeSamples (const CliOptions& o)
{
    juce::String error;
    const auto files = SampleFirmware::writeSamples (fileFromArgument (o.file), error);

    // No files means failure, with the reason in error.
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

FirmwareFileInfo inspectForUpdate (const CliOptions& o, const juce::File& file)
{
    auto info = FirmwareFileInfo::inspect (file);
    // Only noted here. A mismatch shows up later, when the update ends with checksumMismatch.
    info.requiredSha256 = o.sha256;
    return info;
}

int startAddressFor (const CliOptions& o, const FirmwareFileInfo& info)
{
    const auto address = (int) o.address;

    if (info.kind != FirmwareFileInfo::Kind::readmeImage)
        return address;

    // Speaks up only for an address the user typed. The default 0x80000 gives way to the header's
    // address silently.
    if (o.addressGiven && info.startAddress != address)
        printError ("the Readme header's start address " + StartAddress::format (info.startAddress) + " is used, not " + StartAddress::format (address));

    return info.startAddress;
}

int exitStatusFor (MIDI_DFU::UpdateResult result)
{
    using R = MIDI_DFU::UpdateResult;

    // There is no default label, so a compiler can warn when an UpdateResult is added without a
    // status. notRun leaves the switch and ends as the general failure.
    switch (result)
    {
        // clang-format off
        case R::success:           return exitSuccess;
        case R::noDevice:          return exitNoDevice;
        case R::fileMissing:
        case R::readError:
        case R::fileTooLarge:      return exitBadFile;
        case R::fileChanged:       return exitFileChanged;
        case R::checksumMismatch:  return exitChecksum;
        case R::addressOutOfRange: return exitOutOfRange;
        case R::refused:           return exitRefused;
        case R::aborted:           return exitAborted;
        case R::timeOut:           return exitTimedOut;
        case R::stopped:           return exitInterrupted;
        case R::notRun:            break;
            // clang-format on
    }

    return exitFailure;
}

// Written where asked, or into the records' folder; a failed update says where.
void keepRecord (const CliOptions& o, const UpdateRecord& record, int status, const juce::String& whose)
{
    // Tested first, so --no-log wins even when --log names a file.
    if (o.noLog)
        return;

    // Both ways come down to one value: the file written, or an empty juce::File on failure. A
    // failure here is reported but does not change the exit status.
    const auto written = o.logPath.isNotEmpty() ? (record.writeTo (fileFromArgument (o.logPath)) ? fileFromArgument (o.logPath) : juce::File())
                                                : record.writeInto (UpdateRecord::defaultFolder());

    if (written == juce::File())
        printError (whose + "cannot write the update's record " + (o.logPath.isNotEmpty() ? o.logPath : "into " + UpdateRecord::defaultFolder().getFullPathName()));
    else if (status != exitSuccess)
        printError (whose + "the update's record, to send with a support request: " + written.getFullPathName());
}

bool dumpFlash (const SimulatedDevice& device, const juce::File& file)
{
    device.waitUntilIdle (5000);

    // The block the last accepted header announced, from its start on.
    juce::uint32 start = 0;
    // A separate flag, because 0 is itself a possible start address and cannot stand for "none".
    bool announced = false;

    // Runs through the whole history without stopping, so the last match wins: after an accepted
    // header for 0x80000 and a refused one for 0x90000, start is 0x80000.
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
    // clang-format off
    if (o.command == "list")     return listPorts (o);
    if (o.command == "identify") return identify (o, interrupted);
    if (o.command == "inspect")  return inspect (o);
    if (o.command == "flash")    return o.all ? flashAll (o, interrupted) : flash (o, interrupted);
    if (o.command == "samples")  return writeSamples (o);
    if (o.command == "serve")    return serve (o, interrupted);
    // clang-format on

    jassertfalse; // parse() accepts no other command
    // Still reached in release builds, where jassertfalse does nothing.
    return exitUsage;
}
