#include "rules/ImageChecksum.h"
#include "sim/SimulatedDevice.h"
#include "support/MessageLoop.h"
#include "support/Ports.h"
#include "support/Recorder.h"
#include "support/TempFiles.h"

#include <gtest/gtest.h>

// The start address a host shows and sends comes from its inspection of the
// file; the bytes come from the stream the worker opens later. A file rebuilt
// in between must never be written at the old file's address.
namespace
{
using Result = MIDI_DFU::UpdateResult;
using Kind = DeviceMessageKind;

constexpr size_t imageSize = 4096;

struct ChangeCase
{
    const char* name;
    std::vector<juce::uint8> (*rebuilt)(); // what the file holds when the update begins
};

void PrintTo (const ChangeCase& c, std::ostream* os) { *os << c.name; }

std::vector<juce::uint8> inspectedImage() { return readmeImage (0x40000, { 'o', 'l', 'd' }, imageSize); }

class InspectedImage : public testing::TestWithParam<ChangeCase>
{
protected:
    InspectedImage()
    {
        openPorts (engine, device.getSettings().inputIdentifier, device.getSettings().outputIdentifier);
    }

    Result run (int address, const FirmwareFileInfo& inspected)
    {
        engine.startUpdate (address, file.file, inspected);
        EXPECT_TRUE (pumpUntil ([this] { return recorder.updateEnded(); }, 30000));
        device.waitUntilIdle (5000);
        return engine.lastUpdateResult.load();
    }

    int headersReceived() const
    {
        int n = 0;

        for (auto& r : device.getReceived())
            n += r.kind == Kind::blockHeader ? 1 : 0;

        return n;
    }

    TempFile file { inspectedImage() };
    SimulatedDevice device;
    Recorder recorder;
    ListenedEngine engine { recorder };
};

void rewrite (const juce::File& f, const std::vector<juce::uint8>& bytes)
{
    ASSERT_TRUE (f.replaceWithData (bytes.data(), bytes.size()));
}
} // namespace

TEST_P (InspectedImage, FileChangedSinceItsInspectionIsRefusedBeforeTheHeader)
{
    const auto inspected = FirmwareFileInfo::inspect (file.file);
    rewrite (file.file, GetParam().rebuilt());

    EXPECT_EQ (run (inspected.startAddress, inspected), Result::fileChanged);
    EXPECT_EQ (recorder.lastStatus(), "Update Fail,file changed!  Address:0x40000  TimeCnt:0s");
    EXPECT_EQ (headersReceived(), 0);
    EXPECT_EQ (device.writtenWordCount(), 0u);
}

INSTANTIATE_TEST_SUITE_P (Rebuilds, InspectedImage, testing::Values (
                                                        // clang-format off
    // The same length: only the header the worker reads from its own stream tells.
    ChangeCase { "AnotherReadmeAddress", [] { return readmeImage (0x100000, { 'o', 'l', 'd' }, imageSize); } },
    ChangeCase { "NoLongerAReadmeImage", [] { return randomBytes (imageSize); } },
    ChangeCase { "NowASoundLibrary",     [] { auto b = randomBytes (imageSize); std::copy_n ("Bank", 4, b.begin()); return b; } },
    ChangeCase { "AnotherLength",        [] { return readmeImage (0x40000, { 'o', 'l', 'd' }, imageSize + 2); } }),
    [] (const testing::TestParamInfo<ChangeCase>& param) { return std::string (param.param.name); });
// clang-format on

TEST_F (InspectedImage, UnchangedFileIsWrittenWholeAtItsAddress)
{
    const auto inspected = FirmwareFileInfo::inspect (file.file);

    EXPECT_EQ (run (inspected.startAddress, inspected), Result::success);
    EXPECT_TRUE (recorder.lastStatus().startsWith ("Update Sucess!  Address:0x40800  TimeCnt:")) << recorder.lastStatus();

    const auto image = inspectedImage();
    const auto flash = device.readFlash (0x40000, (juce::uint32) image.size() / 2);
    EXPECT_EQ (flash, juce::MemoryBlock (image.data(), image.size()));
}

// Contents may change without the kind, length or address changing: that is
// the same image as far as the address is concerned, and the bytes sent are
// those of the one stream the worker reads.
TEST_F (InspectedImage, NewContentsBehindTheSameHeaderAreWrittenAsTheyAreNow)
{
    const auto inspected = FirmwareFileInfo::inspect (file.file);
    const auto rebuilt = readmeImage (0x40000, { 'n', 'e', 'w' }, imageSize);
    rewrite (file.file, rebuilt);

    EXPECT_EQ (run (inspected.startAddress, inspected), Result::success);
    EXPECT_EQ (device.readFlash (0x40000, (juce::uint32) imageSize / 2), juce::MemoryBlock (rebuilt.data(), rebuilt.size()));
}

// A host that requires a checksum (flash --sha256) gets exactly the bytes it
// compared written, or nothing.
TEST_F (InspectedImage, RequiredChecksumThatDiffersIsRefusedBeforeTheHeader)
{
    auto inspected = FirmwareFileInfo::inspect (file.file);
    inspected.requiredSha256 = juce::String::repeatedString ("0", 64);

    EXPECT_EQ (run (inspected.startAddress, inspected), Result::checksumMismatch);
    EXPECT_EQ (recorder.lastStatus(), "Update Fail,checksum mismatch!  Address:0x40000  TimeCnt:0s");
    EXPECT_EQ (headersReceived(), 0);
    EXPECT_EQ (device.writtenWordCount(), 0u);
}

TEST_F (InspectedImage, BytesWrittenAreTheBytesWhoseChecksumWasCompared)
{
    const auto image = inspectedImage();
    auto inspected = FirmwareFileInfo::inspect (file.file);
    inspected.requiredSha256 = ImageChecksum::sha256OfFile (file.file).value_or ("");

    ASSERT_EQ (inspected.requiredSha256.length(), 64);

    // The file is overwritten in place while the device erases (1.8 s, within the 2 s the header phase waits), behind
    // the same header: a stream read from the file now would send the new bytes.
    device.setTiming (0.0, 1800.0, 0.0);
    engine.startUpdate (inspected.startAddress, file.file, inspected);
    ASSERT_TRUE (pumpUntil ([this] { return headersReceived() > 0; }, 10000));

    const auto rebuilt = readmeImage (0x40000, { 'n', 'e', 'w' }, imageSize);
    {
        juce::FileOutputStream out (file.file);
        ASSERT_TRUE (out.setPosition (0));
        ASSERT_TRUE (out.write (rebuilt.data(), rebuilt.size()));
    }
    juce::MemoryBlock now;
    ASSERT_TRUE (file.file.loadFileAsData (now));
    ASSERT_EQ (now, juce::MemoryBlock (rebuilt.data(), rebuilt.size()));
    ASSERT_FALSE (recorder.updateEnded());

    EXPECT_TRUE (pumpUntil ([this] { return recorder.updateEnded(); }, 30000));
    EXPECT_EQ (engine.lastUpdateResult.load(), Result::success);
    EXPECT_EQ (device.readFlash (0x40000, (juce::uint32) imageSize / 2), juce::MemoryBlock (image.data(), image.size()));
}
