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
