#include "cli/flash/Outputs.h"
#include "support/TempFiles.h"

#include <unistd.h>

#include <gtest/gtest.h>

// Whether two outputs land on one file, however they are spelled, whatever
// bytes a link or a folder on the way holds, however deep the path.
TEST (Outputs, SameFileWhereverAWriteWouldLand)
{
    TempFile place (randomBytes (10), "image.bin");
    const auto folder = place.folder.getFullPathName();
    ASSERT_EQ (::link ((folder + "/image.bin").toRawUTF8(), (folder + "/hard.bin").toRawUTF8()), 0);
    ASSERT_EQ (::mkdir ((folder + "/real").toRawUTF8(), 0755), 0);
    ASSERT_EQ (::symlink ("real", (folder + "/alias").toRawUTF8()), 0);
    ASSERT_EQ (::symlink ("real/not-yet.log", (folder + "/dangling").toRawUTF8()), 0);

    // A link whose target is no UTF-8 at all.
    std::string odd = "odd";

    for (int i = 0; i < 110; ++i)
        odd += "\xc1\xbf";

    ASSERT_EQ (::symlink (odd.c_str(), (folder + "/odd-link").toRawUTF8()), 0);

    // clang-format off
    const std::tuple<juce::String, juce::String, bool> cases[] = {
        { folder + "/image.bin",          folder + "/hard.bin",            true },
        { folder + "/real/new.log",       folder + "/alias/new.log",       true },
        { folder + "/real/a/b/new.log",   folder + "/alias/a/b/new.log",   true },
        { folder + "/dangling",           folder + "/real/not-yet.log",    true },
        { folder + "/odd-link",           folder + "/real/new.log",        false },
        { folder + "/odd-link/x",         folder + "/odd-link/y",          false },
        { folder + "/image.bin",          folder + "/real/image.bin",      false },
        { "/dev/null",                    "/dev/null",                     false }, // a device takes any number of writers
    };
    // clang-format on

    for (auto& [a, b, same] : cases)
        EXPECT_EQ (Outputs::sameFile (a, b), same) << a << " | " << b;

    EXPECT_TRUE (Outputs::sameFile (juce::String::repeatedString ("a/", 2000) + "x.log", "./" + juce::String::repeatedString ("a/", 2000) + "x.log")) << "no recursion without end";
}

TEST (Outputs, DumpOfEachUnitHasItsOwnName)
{
    const auto here = juce::File::getCurrentWorkingDirectory();
    EXPECT_EQ (Outputs::dumpPathFor ("d.bin", 0), "d.bin");
    EXPECT_EQ (Outputs::dumpPathFor ("d.bin", 2), here.getChildFile ("d-2.bin").getFullPathName());
    EXPECT_EQ (Outputs::dumpPathFor (".hidden", 1), here.getChildFile ("./.hidden-1").getFullPathName());
    EXPECT_EQ (Outputs::dumpPathFor ("~dump.bin", 3), here.getChildFile ("./~dump-3.bin").getFullPathName());
}
