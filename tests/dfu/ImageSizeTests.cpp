/*
 * Sends images of many lengths through a complete update to a simulated device and compares the
 * flash with the file. Each length is written at three start addresses, with a new device and
 * engine each time so nothing carries over. The result, the status text, the written word count
 * and the block header must all agree on the same image.
 */
#include "sim/SimulatedDevice.h"
#include "support/MessageLoop.h"
#include "support/Ports.h"
#include "support/Recorder.h"
#include "support/TempFiles.h"

#include <gtest/gtest.h>

namespace
{
class ImageSizes : public testing::TestWithParam<size_t>
{};
}

// Every size class reaches the flash bit for bit (an odd length with the pad
// byte 0xff), at the bottom, the usual and the top of the 28-bit address space.
TEST_P (ImageSizes, ReachTheFlashExactly)
{
    const size_t size = GetParam();
    const auto image = randomBytes (size, (juce::int64) size);
    TempFile file (image);
    // Rounds up to whole 16-bit words: 3 bytes take 2 words, 0 bytes take none.
    const auto words = (juce::uint32) (size + 1) / 2;

    auto expected = image;

    if (size % 2 != 0)
        expected.push_back (0xff);

    // At the top address the last word lands at 2^28 - 2, so the address just past the image still
    // fits in 28 bits.
    for (const juce::uint32 address : { 0u, 0x80000u, (1u << 28) - 1u - words })
    {
        SimulatedDevice device;
        Recorder recorder;
        ListenedEngine engine { recorder };
        openPorts (engine, device.getSettings().inputIdentifier, device.getSettings().outputIdentifier);

        engine.startUpdate ((int) address, file.file);
        ASSERT_TRUE (pumpUntil ([&] { return recorder.updateEnded(); }, 60000));

        EXPECT_EQ (engine.lastUpdateResult.load(), MIDI_DFU::UpdateResult::success) << recorder.lastStatus();
        // The reported address advances by complete words only: 3 bytes from 0x80000 end at
        // 0x80001, though two words are written.
        EXPECT_TRUE (recorder.lastStatus().startsWith ("Update Sucess!  Address:0x" + juce::String::toHexString ((int) (address + (juce::uint32) size / 2))))
            << recorder.lastStatus();

        // The device must have finished its own work before its flash is read.
        device.waitUntilIdle (5000);
        const auto flash = device.readFlash (address, words);
        const auto* p = static_cast<const juce::uint8*> (flash.getData());
        EXPECT_EQ (std::vector<juce::uint8> (p, p + flash.getSize()), expected) << std::hex << address;
        EXPECT_EQ (device.writtenWordCount(), words);

        const auto received = device.getReceived();
        ASSERT_GE (received.size(), 2u);
        EXPECT_EQ (received[1].kind, SimulatedDevice::Kind::blockHeader);
        EXPECT_EQ (received[1].address, address);
        // The header announces words, not bytes.
        EXPECT_EQ ((juce::uint32) received[1].numWords, words);
    }
}

// The lengths sit on and beside the 256-byte chunk and 64 KiB edges; 0 must still succeed, with a
// header announcing no words.
INSTANTIATE_TEST_SUITE_P (Classes, ImageSizes,
                          testing::Values (0, 1, 2, 3, 255, 256, 257, 65535, 65536, (1 << 20) + 1));
