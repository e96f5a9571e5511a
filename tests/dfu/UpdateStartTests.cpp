#include "sim/SimulatedDevice.h"
#include "support/MessageLoop.h"
#include "support/Ports.h"
#include "support/Recorder.h"
#include "support/TempFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#if ! JUCE_WINDOWS
#include <sys/stat.h>
#endif

namespace
{
using Result = MIDI_DFU::UpdateResult;

/** The real engine on a simulated device, updates run to their end. */
template <typename Listener = Recorder>
class EngineOnDevice : public testing::Test
{
protected:
    EngineOnDevice()
    {
        openPorts (engine, device.getSettings().inputIdentifier, device.getSettings().outputIdentifier);
    }

    Result run (int address, const juce::File& file)
    {
        engine.startUpdate (address, file);
        EXPECT_TRUE (pumpUntil ([this] { return recorder.updateEnded(); }, 30000));
        return engine.lastUpdateResult.load();
    }

    SimulatedDevice device;
    Listener recorder;
    ListenedEngine engine { recorder };
};

using UpdateStart = EngineOnDevice<>;

struct RefusalCase
{
    const char* name;
    juce::uint32 address;
    size_t imageSize;
    Result result;
    const char* line;
};

void PrintTo (const RefusalCase& c, std::ostream* os) { *os << c.name; }

class RefusedBeforeAnythingIsSent : public EngineOnDevice<>,
                                    public testing::WithParamInterface<RefusalCase>
{};

/** Asks the update it listens to to stop the moment the device has answered its handshake. */
class StopsWhenTheDeviceAnswers : public Recorder
{
public:
    void deviceReported (const juce::String& text, bool answered) override
    {
        Recorder::deviceReported (text, answered);

        if (answered && updateRunning)
            stopOwnUpdate();
    }

    void updatingChanged (bool isUpdating) override
    {
        Recorder::updatingChanged (isUpdating);
        updateRunning = isUpdating;
    }

    // Set by the test to its engine's requestUpdateStop.
    std::function<void()> stopOwnUpdate;

private:
    std::atomic<bool> updateRunning { false };
};
} // namespace

// An address or a length that the 28-bit fields would cut writes the image
// somewhere else: nothing may reach the device, not even the identity request.
TEST_P (RefusedBeforeAnythingIsSent, EndsWithItsLineAndSendsNothing)
{
    const auto& c = GetParam();
    TempFile file (randomBytes (c.imageSize));

    EXPECT_EQ (run ((int) c.address, file.file), c.result);
    EXPECT_EQ (recorder.lastStatus(), c.line);
    device.waitUntilIdle (2000);
    EXPECT_TRUE (device.getReceived().empty());
}

// clang-format off
INSTANTIATE_TEST_SUITE_P (Addresses, RefusedBeforeAnythingIsSent, testing::Values (
    RefusalCase { "StartBeyondTheFields", 0x10080000, 1000, Result::addressOutOfRange, "Update Fail,address out of range!  Address:0x10080000  TimeCnt:0s" },
    RefusalCase { "EndBeyondTheFields",   0x0ffffff0, 1000, Result::addressOutOfRange, "Update Fail,address out of range!  Address:0xffffff0  TimeCnt:0s" },
    RefusalCase { "NegativeAddress",      0xffffffff, 10,   Result::addressOutOfRange, "Update Fail,address out of range!  Address:0xffffffff  TimeCnt:0s" }),
    [] (const testing::TestParamInfo<RefusalCase>& param) { return std::string (param.param.name); });
// clang-format on

TEST_F (UpdateStart, ImageEndingAtTheLastWordIsWritten)
{
    TempFile file (randomBytes (32));

    EXPECT_EQ (run (0x0ffffff0, file.file), Result::success);
    EXPECT_EQ (recorder.lastStatus().upToLastOccurrenceOf ("  TimeCnt:", false, false), "Update Sucess!  Address:0x10000000");
    device.waitUntilIdle (2000);
    EXPECT_EQ (device.writtenRunFrom (0x0ffffff0), 16u);
}

#if ! JUCE_WINDOWS
TEST_F (UpdateStart, PipeOrFolderAsTheImageIsAReadErrorBeforeAnythingIsSent)
{
    TempFile file ({});
    const auto fifo = file.folder.getChildFile ("fifo.bin");
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);

    // A FIFO has no length before it is read: it would be announced as empty,
    // and opening it with no writer would block the worker.
    for (auto& image : { fifo, file.folder })
    {
        EXPECT_EQ (run (0x80000, image), Result::readError) << image.getFullPathName();
        EXPECT_EQ (recorder.lastStatus(), "Update Fail,read error!  Address:0x80000  TimeCnt:0s");
    }

    device.waitUntilIdle (2000);
    EXPECT_TRUE (device.getReceived().empty());
}
#endif

using StopRequest = EngineOnDevice<StopsWhenTheDeviceAnswers>;

TEST_F (StopRequest, DuringASuccessfulHandshakeSendsNoBlockHeader)
{
    TempFile file (randomBytes (1000));
    recorder.stopOwnUpdate = [this] { engine.requestUpdateStop(); };

    EXPECT_EQ (run (0x80000, file.file), Result::stopped);
    EXPECT_EQ (recorder.lastStatus(), "Update Fail,stopped!  Address:0x80000  TimeCnt:0s");

    // The device must not start erasing for an update that was stopped.
    device.waitUntilIdle (2000);
    const auto received = device.getReceived();
    ASSERT_EQ (received.size(), 1u);
    EXPECT_EQ (received[0].kind, SimulatedDevice::Kind::identityRequest);
}

TEST_F (UpdateStart, LateDataReplyDoesNotSpoilTheUpdatesAfterIt)
{
    TempFile file (randomBytes (1000));
    SimulatedDevice::Faults faults;
    faults.late[3] = 2600.0; // the second data message's reply comes 600 ms after its waiter gave up
    device.setFaults (faults);

    ASSERT_EQ (run (0x80000, file.file), Result::timeOut);

    // Let the late reply reach the engine before the next update begins.
    ASSERT_TRUE (pumpUntil ([this] { return device.hasReplied (3); }, 5000));
    pumpFor (100);
    device.setFaults ({});

    for (int update = 2; update <= 4; ++update)
    {
        EXPECT_EQ (run (0x80000, file.file), Result::success) << "update " << update;
        EXPECT_TRUE (recorder.lastStatus().startsWith ("Update Sucess!  Address:0x801f4")) << recorder.lastStatus();
    }
}

TEST_F (UpdateStart, StopRightAfterTheStartEndsAsStoppedNotAsNothing)
{
    TempFile file (randomBytes (64 * 1024));

    // As a console host does when Ctrl-C comes as the worker begins: wherever
    // the worker is by then, it ends as stopped, with its line.
    engine.startUpdate (0x80000, file.file);
    engine.requestUpdateStop();
    ASSERT_TRUE (pumpUntil ([this] { return recorder.updateEnded(); }, 10000));

    EXPECT_EQ (engine.lastUpdateResult.load(), Result::stopped);
    EXPECT_TRUE (recorder.lastStatus().startsWith ("Update Fail,stopped!  Address:0x8")) << recorder.lastStatus();
    device.waitUntilIdle (2000);
    EXPECT_LT (device.writtenWordCount(), 32u * 1024u);
}
