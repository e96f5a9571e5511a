#include "dfu/UpdateRecord.h"
#include "midi/MidiPorts.h"
#include "rules/Clock.h"
#include "rules/HomeFolder.h"
#include "rules/MadeFolders.h"
#include "rules/OutsideText.h"
#include "rules/PrintableText.h"
#include "rules/StartAddress.h"
#include "rules/WriteThrough.h"

#include <algorithm>
#include <cerrno>
#include <tuple>


namespace
{
using Clock::nowMs;

juce::String hex (const void* data, size_t size)
{
    return juce::String::toHexString (data, (int) size, 1).toUpperCase();
}

juce::String seconds (double ms) { return "+" + juce::String (ms / 1000.0, 3) + " s"; }

bool isIdentity (const juce::uint8* d, int size) { return size >= 5 && d[0] == 0xf0 && d[1] == 0x7e; }

// The update's own messages: SysEx that is not a universal identity message.
bool isDfu (const juce::uint8* d, int size) { return size >= 9 && d[0] == 0xf0 && d[1] != 0x7e; }

juce::String resultName (UpdateResult r)
{
    switch (r)
    {
        // clang-format off
        case UpdateResult::notRun:            return "not run";
        case UpdateResult::success:           return "success";
        case UpdateResult::noDevice:          return "no device";
        case UpdateResult::fileMissing:       return "file missing";
        case UpdateResult::fileChanged:       return "file changed";
        case UpdateResult::checksumMismatch:  return "checksum mismatch";
        case UpdateResult::readError:         return "read error";
        case UpdateResult::fileTooLarge:      return "file too large";
        case UpdateResult::addressOutOfRange: return "address out of range";
        case UpdateResult::timeOut:           return "time-out";
        case UpdateResult::refused:           return "refused";
        case UpdateResult::aborted:           return "aborted";
        case UpdateResult::stopped:           return "stopped";
            // clang-format on
    }

    return {};
}

} // namespace

UpdateRecord::UpdateRecord (const juce::String& programName)
    : startMs (nowMs())
    , startTime (juce::Time::getCurrentTime())
{
    context.add ("Tonflasher update record");
    context.add ("Time: " + startTime.toISO8601 (true));
    context.add ("Program: " + programName + " " + TONFLASHER_VERSION + " on " + juce::SystemStats::getOperatingSystemName());
}

double UpdateRecord::sinceStartMs() const { return nowMs() - startMs; }

void UpdateRecord::setPorts (const juce::Array<juce::MidiDeviceInfo>& inputs, const juce::Array<juce::MidiDeviceInfo>& outputs,
                             int chosenInput, int chosenOutput, const juce::String& why)
{
    auto describe = [] (const char* heading, const juce::Array<juce::MidiDeviceInfo>& devices, int chosen) {
        juce::StringArray lines { juce::String (heading) + ":" + (devices.isEmpty() ? " none" : "") };
        const auto texts = MidiPorts::recognitionTexts (devices);

        for (int i = 0; i < devices.size(); ++i)
            lines.add (PrintableText::of ((i == chosen ? "* " : "  ") + juce::String (i) + "  " + devices[i].name + "  [" + devices[i].identifier + "]  recognised by \"" + texts[i] + "\""));

        return lines;
    };

    const auto nameOf = [] (const juce::Array<juce::MidiDeviceInfo>& devices, int i) {
        return juce::isPositiveAndBelow (i, devices.size()) ? "\"" + PrintableText::of (devices[i].name) + "\"" : juce::String ("none");
    };

    const std::lock_guard<std::mutex> sl (lock);
    context.addArray (describe ("MIDI inputs", inputs, chosenInput));
    context.addArray (describe ("MIDI outputs", outputs, chosenOutput));
    context.add ("Chosen: input " + nameOf (inputs, chosenInput) + ", output " + nameOf (outputs, chosenOutput) + " (" + why + ")");
}

void UpdateRecord::setImage (std::shared_ptr<const FirmwareImage> imageSent, const FirmwareFileInfo& info, int startAddress)
{
    jassert (imageSent != nullptr);
    const std::lock_guard<std::mutex> sl (lock);
    image = std::move (imageSent);
    context.add ("File: " + PrintableText::of (image->getFile().getFullPathName()));
    // The checksum is added as the record is written, to this line alone.
    imageLine = context.size();
    context.add ("  " + juce::String (info.size) + " bytes, " + FirmwareFileInfo::kindName (info.kind) + (info.kind == FirmwareFileInfo::Kind::readmeImage ? ", Readme address " + StartAddress::format (info.startAddress) : juce::String()) + ", SHA-256 ");

    if (info.requiredSha256.isNotEmpty())
        context.add ("  SHA-256 required: " + info.requiredSha256);

    context.add ("Start address: " + StartAddress::format (startAddress));
}

void UpdateRecord::setExitStatus (int status)
{
    const std::lock_guard<std::mutex> sl (lock);
    exitStatus = status;
}

void UpdateRecord::deviceReported (const juce::String& text, bool answered)
{
    const std::lock_guard<std::mutex> sl (lock);
    // The record stays English whatever the window shows.
    addStatusLine (answered ? "Target device: " + text : juce::String ("No target device detected!"));

    // The device written: one that answers in its place later (--retry) is left alone.
    if (answered && deviceName.isEmpty())
    {
        deviceName = text;
        identityReply = answeredIdentity;
    }
}

void UpdateRecord::addLine (const juce::String& line)
{
    const std::lock_guard<std::mutex> sl (lock);
    addStatusLine (line);
    lastTenth = -1;
}

// Called with the lock held. A line that repeats the one before is folded
// into it, with how often it came and when it came last.
void UpdateRecord::addStatusLine (const juce::String& line)
{
    const auto time = seconds (sinceStartMs());

    if (line == lastLine && ! statusLines.isEmpty())
    {
        ++repeats;
        statusLines.set (statusLines.size() - 1, "  " + firstRepeatTime + "  " + line + "  (" + juce::String (repeats + 1) + " times, the last at " + time + ")");
        return;
    }

    statusLines.add ("  " + time + "  " + line);
    lastLine = line;
    firstRepeatTime = time;
    repeats = 0;
}

void UpdateRecord::updateReported (const UpdateReport& report)
{
    const std::lock_guard<std::mutex> sl (lock);
    const auto line = report.englishStatusLine();

    // The erase wait reports every second: its first line stands for the rest.
    if (report.phase == UpdateReport::Phase::erase)
    {
        if (std::exchange (inEraseWait, true))
        {
            ++eraseLinesLeftOut;
            return;
        }
    }
    else
    {
        inEraseWait = false;
    }

    // The data phase reports every message: its first line, then one at each tenth.
    if (report.phase == UpdateReport::Phase::data)
    {
        const int tenth = report.totalBytes > 0 ? (int) (report.bytesWritten * 10 / report.totalBytes) : 0;

        if (tenth == lastTenth)
        {
            ++linesLeftOut;
            return;
        }

        lastTenth = tenth;
    }

    addStatusLine (line);

    if (! report.isFinished())
        return;

    result = report.result;
    finalLine = line;

    if (result == UpdateResult::timeOut || result == UpdateResult::aborted || result == UpdateResult::stopped || result == UpdateResult::refused)
        addExcerpt ("the end (" + resultName (result) + ")");
}

void UpdateRecord::messageTraced (bool sent, const juce::MidiMessage& message)
{
    const auto* d = message.getRawData();
    const auto size = message.getRawDataSize();
    const std::lock_guard<std::mutex> sl (lock);
    const auto ms = sinceStartMs();

    recent.push_back ({ ++tracedCount, ms, sent, juce::MemoryBlock (d, (size_t) size) });

    while ((int) recent.size() > messagesPerExcerpt)
        recent.pop_front();

    // A device's identity is the reply to a request: one that comes unasked
    // (from another device on the line, or a lie) names no device.
    if (isIdentity (d, size) && size > 5 && d[4] == (sent ? 0x01 : 0x02))
    {
        if (! sent && identityAsked)
            answeredIdentity = hex (d, (size_t) size);

        identityAsked = sent;
    }

    if (! isDfu (d, size))
        return;

    if (sent)
    {
        const juce::MemoryBlock bytes (d, (size_t) size);

        if (bytes == lastSentDfu)
            ++resends;

        lastSentDfu = bytes;
        (d[7] == 0x04 ? headersSent : dataSent)++;
        awaitingReplySinceMs = ms;
        return;
    }

    if (size != 9)
        return;

    if (awaitingReplySinceMs >= 0.0)
    {
        const auto replyMs = ms - awaitingReplySinceMs;
        minReplyMs = replies == 0 ? replyMs : juce::jmin (minReplyMs, replyMs);
        maxReplyMs = replies == 0 ? replyMs : juce::jmax (maxReplyMs, replyMs);
        ++replyTimeCounts[std::llround (replyMs * 10.0)];
        ++replies;
    }

    awaitingReplySinceMs = -1.0;

    if (d[7] == 0x06)
    {
        ++refusals;
        addExcerpt ("a refusal");
    }
    else if (d[7] != 0x05)
    {
        ++otherReplies;
    }
}

// Called with the lock held.
void UpdateRecord::addExcerpt (const juce::String& heading)
{
    if (excerpts.size() >= maxExcerpts * (messagesPerExcerpt + 1) || tracedCount == lastExcerpted)
        return;

    excerpts.add ("Around " + heading + ":");

    // What the last excerpt showed is not shown again.
    for (auto& t : recent)
        if (t.number > lastExcerpted)
            excerpts.add ("  " + seconds (t.ms) + (t.sent ? "  sent      " : "  received  ") + hex (t.bytes.getData(), t.bytes.getSize()));

    lastExcerpted = tracedCount;
}

juce::String UpdateRecord::imageChecksum() const
{
    std::shared_ptr<const FirmwareImage> sent;

    {
        const std::lock_guard<std::mutex> sl (lock);
        sent = image;
    }

    // Of the copy the update read and sent, computed once for every record
    // that shares it (off the window's message thread); never of the file as
    // it is now, which may have been replaced since.
    if (sent == nullptr)
        return "(no image)";

    return sent->sha256().value_or ("(not computed: the image was not read, nothing of it was sent)");
}

juce::String UpdateRecord::text() const
{
    const auto checksum = imageChecksum();
    const std::lock_guard<std::mutex> sl (lock);
    juce::StringArray lines (context);

    if (imageLine >= 0)
        lines.set (imageLine, lines[imageLine] + checksum);

    lines.add ("Device: " + (deviceName.isNotEmpty() ? "\"" + deviceName + "\"" : juce::String ("none answered")) + (identityReply.isNotEmpty() ? ", identity reply " + identityReply : juce::String()));

    lines.add ("Status lines:");
    lines.addArray (statusLines);

    if (eraseLinesLeftOut > 0)
        lines.add ("  (" + juce::String (eraseLinesLeftOut) + " further \"Wait Flash Erase...\" lines, one a second, left out)");

    if (linesLeftOut > 0)
        lines.add ("  (" + juce::String (linesLeftOut) + " further \"File Write Start...\" lines, one per data message, left out)");

    juce::String timing = "no replies";

    if (replies > 0)
    {
        // The median: the reply at position replies / 2 in the order of their times.
        juce::int64 passed = 0, medianTenths = 0;

        for (auto& [tenths, count] : replyTimeCounts)
        {
            medianTenths = tenths;
            passed += count;

            if (passed > replies / 2)
                break;
        }

        timing = "reply time min " + juce::String (minReplyMs, 1) + " ms, median " + juce::String ((double) medianTenths / 10.0, 1) + " ms, max " + juce::String (maxReplyMs, 1) + " ms";
    }

    lines.add ("Wire: " + juce::String (headersSent) + " block headers and " + juce::String (dataSent) + " data messages sent, " + juce::String (resends) + " resends, " + juce::String (refusals) + " refusals, " + juce::String (otherReplies) + " other replies; " + timing);

    lines.addArray (excerpts);
    lines.add ("Result: " + resultName (result) + (finalLine.isNotEmpty() ? " (\"" + finalLine + "\")" : juce::String()));

    if (exitStatus >= 0)
        lines.add ("Exit status: " + juce::String (exitStatus));

    // Whatever a field holds (a path, a port's or a device's name), it stays
    // within its line: none can begin a line of its own or hide in one.
    for (auto& line : lines)
        line = PrintableText::of (line);

    return lines.joinIntoString ("\n") + "\n";
}


bool UpdateRecord::writeTo (const juce::File& file) const
{
    return WriteThrough::write (file, text().toStdString(), false) == 0;
}

namespace
{
// The records this process wrote: never pruned while it runs. Declared here,
// the lock guards the list: several units' records are written one by one,
// the window's on its update worker.
std::mutex writtenLock;
juce::Array<juce::File> writtenByThisProcess;

// The order of records by the time in their names, newest first. A second
// record of the same millisecond is "..._2", then "..._10": compared by
// number, not as text. A name dated after tomorrow was written while the
// clock was wrong: it counts as the oldest, so it never pushes out a true one.
bool isNewer (const juce::File& a, const juce::File& b)
{
    const auto tomorrow = "update-" + (juce::Time::getCurrentTime() + juce::RelativeTime::days (1)).formatted ("%Y%m%d-%H%M%S-000");

    auto split = [&tomorrow] (const juce::File& f) {
        const auto name = f.getFileNameWithoutExtension();
        const auto stem = name.upToLastOccurrenceOf ("_", false, false);
        const auto number = name.fromLastOccurrenceOf ("_", false, false);
        const bool numbered = name.containsChar ('_') && number.containsOnly ("0123456789") && number.isNotEmpty();
        const auto when = numbered ? stem : name;
        return std::make_tuple (when <= tomorrow, when, numbered ? number.getLargeIntValue() : (juce::int64) 1);
    };

    return split (a) > split (b);
}
} // namespace

juce::File UpdateRecord::writeInto (const juce::File& folder) const
{
    const auto name = "update-" + startTime.formatted ("%Y%m%d-%H%M%S-") + juce::String (startTime.getMilliseconds()).paddedLeft ('0', 3);
    const std::lock_guard<std::mutex> wl (writtenLock);

    // A folder made for this record goes again when the record cannot be written.
    MadeFolders madeFolders (folder);

    if (! madeFolders.exists())
        return {};

    // Each name is taken by making the file, so two programs writing records
    // at once never write the same one: a name taken meanwhile gets the next
    // number ("_2", "_3", ...).
    const auto content = text().toStdString();
    juce::File file;

    for (int n = 1; file == juce::File() && n <= 1000; ++n)
    {
        const auto candidate = folder.getChildFile (name + (n > 1 ? "_" + juce::String (n) : juce::String()) + ".log");
        const auto error = WriteThrough::write (candidate, content, true);

        if (error == 0)
            file = candidate;
        else if (error != EEXIST)
            return {};
    }

    if (file == juce::File())
        return {};

    madeFolders.keep();
    writtenByThisProcess.add (file);

    // Every record this process wrote is kept, whatever its name says, and
    // the newest others up to maxRecordsKept in all.
    auto records = OutsideText::filesIn (folder, "update-*.log");
    std::sort (records.begin(), records.end(), isNewer);
    auto othersLeft = maxRecordsKept;

    for (auto& record : records)
        if (writtenByThisProcess.contains (record))
            --othersLeft;

    for (auto& record : records)
        if (! writtenByThisProcess.contains (record) && othersLeft-- <= 0)
            record.deleteFile();

    return file;
}

juce::File UpdateRecord::defaultFolder()
{
#if JUCE_WINDOWS
    const auto local = OutsideText::environment ("LOCALAPPDATA").value_or (juce::String());

    if (juce::File::isAbsolutePath (local))
        return juce::File (local).getChildFile ("Tonflasher");

    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory).getChildFile ("Tonflasher");
#else
    // Only an absolute path counts, as the XDG base directories say: JUCE
    // would take "~/x" as absolute too, and a relative one would name a folder
    // wherever the program was started. One that is not UTF-8 counts as unset.
    const auto state = OutsideText::environment ("XDG_STATE_HOME").value_or (juce::String());

    if (state.startsWithChar ('/'))
        return juce::File (state).getChildFile ("tonflasher");

    // Made inside the home folder, never the home folder itself: a HOME that
    // is not there is no place for it.
    const auto home = HomeFolder::find();
    return home.isDirectory() ? home.getChildFile (".local/state/tonflasher") : juce::File();
#endif
}
