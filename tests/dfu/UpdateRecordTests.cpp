#include "dfu/UpdateRecord.h"
#include "support/TempFiles.h"

#include <gtest/gtest.h>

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
    r.phase = UpdateReport::Phase::data;
    r.totalBytes = 64 * 1024 * 1024;

    for (r.bytesWritten = 256; r.bytesWritten <= r.totalBytes; r.bytesWritten += 256)
        record.updateReported (r);

    const auto text = record.text();
    EXPECT_LT (text.length(), 4000) << text;
    EXPECT_TRUE (text.contains ("(262133 further \"File Write Start...\" lines, one per data message, left out)")) << text;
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
