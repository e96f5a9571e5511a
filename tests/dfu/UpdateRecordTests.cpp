#include "dfu/UpdateRecord.h"
#include "rules/ImageChecksum.h"
#include "support/TempFiles.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#if ! JUCE_WINDOWS
#include <sys/mount.h>
#endif

// The records' folder keeps the newest records only.
TEST (UpdateRecord, FolderKeepsTheNewestFifty)
{
    TempFile place ({});
    const auto folder = place.folder.getChildFile ("records");
    ASSERT_TRUE (folder.createDirectory().wasOk());

    for (int i = 0; i < 55; ++i)
        ASSERT_TRUE (folder.getChildFile ("update-20000101-0000" + juce::String (i).paddedLeft ('0', 2) + "-000.log").create().wasOk());

    const auto other = folder.getChildFile ("notes.txt");
    ASSERT_TRUE (other.create().wasOk());

    const auto written = UpdateRecord ("test").writeInto (folder);
    ASSERT_TRUE (written.existsAsFile());
    EXPECT_TRUE (written.loadFileAsString().startsWith ("Tonflasher update record\n"));

    EXPECT_EQ (folder.findChildFiles (juce::File::findFiles, false, "update-*.log").size(), 50);
    EXPECT_FALSE (folder.getChildFile ("update-20000101-000005-000.log").exists()); // the six oldest went
    EXPECT_TRUE (folder.getChildFile ("update-20000101-000006-000.log").exists());
    EXPECT_TRUE (other.exists()) << "only records are deleted";
}

// However long the image, the data phase leaves a line at each tenth only.
TEST (UpdateRecord, StaysSmallForAnyImage)
{
    UpdateRecord record ("test");
    UpdateReport r;
    r.totalBytes = 64 * 1024 * 1024;

    // A slow erase reports every second: its first line stands for the rest.
    for (r.seconds = 0; r.seconds < 300; ++r.seconds)
        record.updateReported (r);

    r.phase = UpdateReport::Phase::data;

    for (r.bytesWritten = 256; r.bytesWritten <= r.totalBytes; r.bytesWritten += 256)
        record.updateReported (r);

    const auto text = record.text();
    EXPECT_LT (text.length(), 4000) << text;
    EXPECT_TRUE (text.contains ("(262133 further \"File Write Start...\" lines, one per data message, left out)")) << text;
    EXPECT_TRUE (text.contains ("  Wait Flash Erase...  Address:0x0  TimeCnt:0s\n")) << text;
    EXPECT_TRUE (text.contains ("(299 further \"Wait Flash Erase...\" lines, one a second, left out)")) << text;
}

// The wire's summary: reply times kept as counts still give the median reply.
TEST (UpdateRecord, WireSummaryShowsTheMedianReplyTime)
{
    UpdateRecord record ("test");
    juce::uint8 data[] = { 0xf0, 0x00, 0x11, 0x22, 0x44, 0x55, 0x66, 0x00, 0x00, 0x20, 0x01, 0x00, 0xf7 };
    const juce::uint8 ack[] = { 0xf0, 0x00, 0x11, 0x22, 0x44, 0x55, 0x66, 0x05, 0xf7 };

    // Two replies at once, three after at least 40 ms: the median is one of the three.
    for (const int waitMs : { 0, 40, 0, 40, 40 })
    {
        ++data[10]; // each message another one: none is a resend
        record.messageTraced (true, juce::MidiMessage (data, (int) sizeof (data)));
        juce::Thread::sleep (waitMs);
        record.messageTraced (false, juce::MidiMessage (ack, (int) sizeof (ack)));
    }

    const auto text = record.text();
    const auto median = text.fromFirstOccurrenceOf (", median ", false, false).upToFirstOccurrenceOf (" ms", false, false);
    const auto max = text.fromFirstOccurrenceOf (" ms, max ", false, false).upToFirstOccurrenceOf (" ms", false, false);
    ASSERT_TRUE (text.contains ("Wire: 0 block headers and 5 data messages sent, 0 resends, 0 refusals, 0 other replies; reply time min ")) << text;
    EXPECT_GE (median.getDoubleValue(), 40.0) << text;
    EXPECT_GE (max.getDoubleValue(), median.getDoubleValue()) << text;
}

namespace
{
juce::File recordsFolder (const TempFile& place)
{
    const auto folder = place.folder.getChildFile ("records");
    folder.createDirectory();
    return folder;
}

void makeRecords (const juce::File& folder, const juce::String& stem, int first, int last)
{
    for (int i = first; i <= last; ++i)
        folder.getChildFile (stem + juce::String (i).paddedLeft ('0', 2) + "-000.log").create();
}
} // namespace

// A command names the records it wrote: pruning never deletes them, even when
// fifty others sort after them (written while the clock was ahead).
TEST (UpdateRecord, NeverPrunesWhatThisProcessWrote)
{
    TempFile place ({});
    const auto folder = recordsFolder (place);
    makeRecords (folder, "update-29991231-2359", 0, 54);

    juce::Array<juce::File> written;

    for (int i = 0; i < 3; ++i)
        written.add (UpdateRecord ("test").writeInto (folder));

    for (auto& f : written)
        EXPECT_TRUE (f.existsAsFile()) << f.getFullPathName();

    EXPECT_EQ (folder.findChildFiles (juce::File::findFiles, false, "update-*.log").size(), 50);
    EXPECT_TRUE (folder.getChildFile ("update-29991231-235954-000.log").existsAsFile()) << "the newest others are kept";
    EXPECT_FALSE (folder.getChildFile ("update-29991231-235900-000.log").existsAsFile()) << "the oldest others go";
}

// Records named after tomorrow were written while the clock was wrong: they
// are pruned first, never a true record that a command named.
TEST (UpdateRecord, RecordsFromAWrongClockArePrunedFirst)
{
    TempFile place ({});
    const auto folder = recordsFolder (place);
    makeRecords (folder, "update-20991231-2359", 0, 49);
    const auto earlier = folder.getChildFile ("update-20261216-120000-000.log");
    ASSERT_TRUE (earlier.create().wasOk());

    ASSERT_TRUE (UpdateRecord ("test").writeInto (folder).existsAsFile());
    EXPECT_TRUE (earlier.existsAsFile()) << "a true record another run named";
    EXPECT_EQ (folder.findChildFiles (juce::File::findFiles, false, "update-*.log").size(), 50);
}

// Records of one millisecond are numbered "_2", "_3", ... "_10": by number, not as text.
TEST (UpdateRecord, NumberedNamesAreOrderedByTheirNumber)
{
    TempFile place ({});
    const auto folder = recordsFolder (place);
    const juce::String oldest = "update-19990101-000000-000";
    folder.getChildFile (oldest + ".log").create();

    for (int n = 2; n <= 12; ++n)
        folder.getChildFile (oldest + "_" + juce::String (n) + ".log").create();

    makeRecords (folder, "update-20000101-0000", 0, 44);
    ASSERT_TRUE (UpdateRecord ("test").writeInto (folder).existsAsFile());

    // 58 records: the eight oldest go.
    EXPECT_FALSE (folder.getChildFile (oldest + ".log").exists());

    for (int n = 2; n <= 12; ++n)
        EXPECT_EQ (folder.getChildFile (oldest + "_" + juce::String (n) + ".log").exists(), n >= 9) << n;
}

// A wait for the device repeats one line twice a second: the record keeps it once, with a count.
TEST (UpdateRecord, RepeatedLinesAreFoldedIntoOne)
{
    UpdateRecord record ("test");

    for (int i = 0; i < 200; ++i)
        record.deviceReported ("No target device detected!", false);

    record.deviceReported ("SyrnaveltSIM1", true);
    const auto lines = juce::StringArray::fromLines (record.text());
    const auto at = lines.indexOf ("Status lines:");
    ASSERT_GE (at, 0) << record.text();

    EXPECT_TRUE (lines[at + 1].startsWith ("  +0.0")) << lines[at + 1];
    EXPECT_TRUE (lines[at + 1].contains ("  No target device detected!  (200 times, the last at +0.0")) << lines[at + 1];
    EXPECT_TRUE (lines[at + 2].endsWith ("  Target device: SyrnaveltSIM1")) << lines[at + 2];
    EXPECT_FALSE (lines[at + 3].startsWith ("  +")) << record.text();
}

// The SHA-256 a record shows is of the bytes the update read to send, never
// of the file as it is when the record is written.
TEST (UpdateRecord, ChecksumIsOfTheCopySent)
{
    const auto sent = randomBytes (5000, 1), later = randomBytes (5000, 2);
    TempFile file (sent, "{sha256}.bin"); // no text in a path is taken for anything else
    const auto info = FirmwareFileInfo::inspect (file.file);
    auto image = std::make_shared<FirmwareImage> (file.file, info);
    ASSERT_FALSE (image->load().has_value());
    ASSERT_TRUE (file.file.replaceWithData (later.data(), later.size()));

    UpdateRecord record ("test");
    record.setImage (image, info, 0x80000);
    EXPECT_TRUE (record.text().contains ("  5000 bytes, plain image, SHA-256 " + ImageChecksum::sha256Of (sent.data(), sent.size()) + "\n")) << record.text();
    EXPECT_TRUE (record.text().contains ("File: " + file.path() + "\n")) << record.text();

    UpdateRecord notRead ("test");
    notRead.setImage (std::make_shared<FirmwareImage> (file.file, info), info, 0x80000);
    EXPECT_TRUE (notRead.text().contains (", SHA-256 (not computed: the image was not read, nothing of it was sent)\n")) << notRead.text();
}

#if ! JUCE_WINDOWS
#include <pwd.h>
#include <unistd.h>

// Only an absolute $XDG_STATE_HOME counts; anything else is ignored, as the XDG rules say.
TEST (UpdateRecord, StateFolderFromAnAbsoluteXdgStateHomeOnly)
{
    const auto fallback = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".local/state/tonflasher");
    const std::pair<const char*, juce::File> cases[] = {
        // clang-format off
        { "/var/tmp/state", juce::File ("/var/tmp/state/tonflasher") },
        { "~/x",            fallback },
        { "rel/state",      fallback },
        { "",               fallback },
        // clang-format on
    };

    for (auto& [value, folder] : cases)
    {
        ASSERT_EQ (setenv ("XDG_STATE_HOME", value, 1), 0);
        EXPECT_EQ (UpdateRecord::defaultFolder(), folder) << value;
    }

    unsetenv ("XDG_STATE_HOME");
    EXPECT_EQ (UpdateRecord::defaultFolder(), fallback);

    // A HOME that is not an absolute path ("~" made JUCE expand it from HOME
    // again, without end) gives way to the user database's home folder.
    const auto home = juce::SystemStats::getEnvironmentVariable ("HOME", {});
    const auto fromDatabase = juce::File (juce::CharPointer_UTF8 (::getpwuid (::getuid())->pw_dir)).getChildFile (".local/state/tonflasher");

    for (auto* value : { "~", "~/x", "relative/home", "" })
    {
        ASSERT_EQ (setenv ("HOME", value, 1), 0);
        EXPECT_EQ (UpdateRecord::defaultFolder(), fromDatabase) << value;
    }

    // A home folder that is not there is not made for a record: there is none.
    ASSERT_EQ (setenv ("HOME", "/nonexistent/home/of/nobody", 1), 0);
    EXPECT_EQ (UpdateRecord::defaultFolder(), juce::File());

    setenv ("HOME", home.toRawUTF8(), 1);
}
#endif

#if ! JUCE_WINDOWS
// On a full file system the record is not written, and no empty file of it
// (nor a folder made for it) is left behind: the first error that is not a
// name taken ends the attempts.
TEST (UpdateRecord, FullDiskLeavesNothingBehind)
{
    TempFile place ({});
    const auto folder = place.folder.getChildFile ("full");
    ASSERT_TRUE (folder.createDirectory().wasOk());

    if (::mount ("tmpfs", folder.getFullPathName().toRawUTF8(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "mounting a small file system needs root: " << std::strerror (errno);

    // Filled to the last byte.
    const auto filler = folder.getChildFile ("filler");
    {
        juce::FileOutputStream out (filler);
        const std::vector<char> block (4096, 'x');

        for (int i = 0; i < 64 && out.getStatus().wasOk(); ++i) // 64k in 4k blocks, and one more
            if (out.write (block.data(), block.size()))
                out.flush();
    }

    // Into the folder, and into folders made for it (as for a first record), which go again.
    const auto written = UpdateRecord ("test").writeInto (folder);
    const auto writtenDeeper = UpdateRecord ("test").writeInto (folder.getChildFile ("state/tonflasher"));
    const auto left = folder.findChildFiles (juce::File::findFilesAndDirectories, true);
    ::umount (folder.getFullPathName().toRawUTF8());

    EXPECT_EQ (written, juce::File());
    EXPECT_EQ (writtenDeeper, juce::File());
    EXPECT_EQ (left, juce::Array<juce::File> { filler }) << left.getLast().getFullPathName();
}
#endif
