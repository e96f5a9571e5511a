#include "rules/RegularFileStream.h"
#include "support/TempFiles.h"

#include <gtest/gtest.h>

#if ! JUCE_WINDOWS
#include <cstdio>
#include <sys/stat.h>

// An image is read from a regular file, as it was opened: a FIFO put in its
// place is refused at once (never waited on), and a file put in its place
// after the open is not read with its own length.
TEST (RegularFileStream, FifoIsRefusedWithoutWaitingForAWriter)
{
    TempFile place ({});
    const auto fifo = place.folder.getChildFile ("fifo.bin");
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);

    RegularFileStream stream (fifo); // with no writer, a blocking open would never return
    EXPECT_FALSE (stream.openedOk());
}

TEST (RegularFileStream, LengthIsTheOpenFilesNotThePaths)
{
    TempFile first (randomBytes (1000, 1));
    TempFile second (randomBytes (5000, 2));

    RegularFileStream stream (first.file);
    ASSERT_TRUE (stream.openedOk());
    ASSERT_EQ (std::rename (second.path().toRawUTF8(), first.path().toRawUTF8()), 0);

    EXPECT_EQ (stream.getTotalLength(), 1000);
    EXPECT_EQ (first.file.getSize(), 5000) << "the path names the other file now";
}

TEST (RegularFileStream, TellsAWriteSinceItWasOpened)
{
    TempFile file (randomBytes (1000, 1));
    RegularFileStream stream (file.file);
    ASSERT_TRUE (stream.openedOk());
    EXPECT_TRUE (stream.isUnchangedSinceOpened());

    // The same length, other bytes, written in place.
    juce::FileOutputStream inPlace (file.file);
    ASSERT_TRUE (inPlace.setPosition (10));
    inPlace.write ("changed", 7);
    inPlace.flush();

    EXPECT_FALSE (stream.isUnchangedSinceOpened());
}
#endif
