#include "dfu/FirmwareImage.h"
#include "support/TempFiles.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <thread>

// The copy an update sends is one whole image: a file rewritten in place, over
// and over, while it is read gives one version whole or "file changed", never
// a copy of half one version and half another.
TEST (FirmwareImage, CopyOfAFileRewrittenWhileItIsReadIsOneVersionWhole)
{
    constexpr size_t size = 8 << 20;
    const auto a = randomBytes (size, 1), b = randomBytes (size, 2);
    TempFile file (a);

    std::atomic<bool> writing { true };
    std::thread writer ([&] {
        for (int i = 0; writing; ++i)
        {
            std::fstream inPlace (file.path().toStdString(), std::ios::in | std::ios::out | std::ios::binary);
            const auto& version = (i % 2 == 0) ? b : a;
            inPlace.write (reinterpret_cast<const char*> (version.data()), (std::streamsize) version.size());
        }
    });

    for (int run = 0; run < 10; ++run)
    {
        FirmwareImage image (file.file);
        const auto result = image.load();

        if (result == UpdateResult::fileChanged)
            continue;

        ASSERT_FALSE (result.has_value());
        ASSERT_EQ (image.getSize(), (juce::int64) size);
        const juce::MemoryBlock copy (image.getData(), size);
        EXPECT_TRUE (copy == juce::MemoryBlock (a.data(), size) || copy == juce::MemoryBlock (b.data(), size)) << "run " << run << ": a copy of two versions";
    }

    writing = false;
    writer.join();
}
