#include "rules/MadeFolders.h"
#include "support/TempFiles.h"

#include <gtest/gtest.h>

// A folder made for a write goes again when the write fails; what was there
// before stays, and a path too long to name makes nothing.
TEST (MadeFolders, MissingLevelsGoUnlessKept)
{
    TempFile place ({});
    const auto deep = place.folder.getChildFile ("a/b/c");

    {
        const MadeFolders made (deep);
        EXPECT_TRUE (made.exists());
        EXPECT_TRUE (made.madeTheFolder());
        EXPECT_TRUE (deep.isDirectory());
    }

    EXPECT_FALSE (place.folder.getChildFile ("a").exists()) << "not kept: every level made goes";
    EXPECT_TRUE (place.folder.isDirectory()) << "what was there before stays";

    {
        MadeFolders made (deep);
        made.keep();
    }

    EXPECT_TRUE (deep.isDirectory());

    // There already: nothing made, nothing taken away.
    {
        const MadeFolders made (deep);
        EXPECT_TRUE (made.exists());
        EXPECT_FALSE (made.madeTheFolder());
    }

    EXPECT_TRUE (deep.isDirectory());
}

TEST (MadeFolders, NothingIsMadeWhereTheFolderCannotBe)
{
    TempFile place ({});

    // A path longer than the system can name: refused before its first level,
    // which would otherwise be made, and a thousand more, before the limit.
    juce::String tooLong;

    for (int i = 0; i < 2100; ++i)
        tooLong << "a/";

    // A file where a level should be.
    const auto inTheWay = place.folder.getChildFile ("file");
    ASSERT_TRUE (inTheWay.replaceWithText ("x"));

    for (const auto& folder : { place.folder.getChildFile (tooLong), inTheWay.getChildFile ("sub") })
    {
        const MadeFolders made (folder);
        EXPECT_FALSE (made.exists()) << folder.getFullPathName().substring (0, 80);
    }

    EXPECT_FALSE (place.folder.getChildFile ("a").exists());
    EXPECT_EQ (place.folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 2) << "the image and the file, nothing else";
}

// What is taken away is only ever an empty folder: a file another program put
// in place of a folder made here stays.
TEST (MadeFolders, FileInPlaceOfAFolderMadeStays)
{
    TempFile place ({});
    const auto folder = place.folder.getChildFile ("made");

    {
        const MadeFolders made (folder);
        ASSERT_TRUE (made.madeTheFolder());
        ASSERT_TRUE (folder.deleteFile());
        ASSERT_TRUE (folder.replaceWithText ("the user's"));
    }

    EXPECT_EQ (folder.loadFileAsString(), "the user's");
}
