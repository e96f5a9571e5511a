#include "sim/SimulatedDevice.h"
#include "support/MessageLoop.h"
#include "support/Ports.h"
#include "support/Recorder.h"
#include "support/TempFiles.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
using Result = MIDI_DFU::UpdateResult;

/** Its first report of an acknowledged data message takes `reportMs`, as a
    window's does while its message thread is busy. The worker makes that
    report after it has sent the next message.
*/
class SlowListener : public Recorder
{
public:
    explicit SlowListener (int ms)
        : reportMs (ms)
    {}

    void updateReported (const UpdateReport& report) override
    {
        Recorder::updateReported (report);

        if (report.phase == UpdateReport::Phase::data && ! reported.exchange (true))
            juce::Thread::sleep (reportMs);
    }

private:
    const int reportMs;
    std::atomic<bool> reported { false };
};

struct DeadlineCase
{
    const char* name;
    int reportMs;  // how long the report of the first acknowledgement takes
    double lateMs; // how late the device answers the second data message (message 3)
    Result result;
    const char* line; // without the time part
};

void PrintTo (const DeadlineCase& c, std::ostream* os) { *os << c.name; }

class ReplyDeadline : public testing::TestWithParam<DeadlineCase>
{};
} // namespace

// The 2000 ms a data message's reply may take run from its send: a reply that
// came later is not used, however late the worker got round to looking; one
// that came in time counts, however late the worker looks.
TEST_P (ReplyDeadline, RunsFromTheSendNotFromTheReport)
{
    const auto& c = GetParam();
    TempFile file (randomBytes (1000));
    SimulatedDevice device;
    SimulatedDevice::Faults faults;
    faults.late[3] = c.lateMs;
    device.setFaults (faults);

    SlowListener recorder (c.reportMs);
    ListenedEngine engine (recorder);
    openPorts (engine, device.getSettings().inputIdentifier, device.getSettings().outputIdentifier);

    engine.startUpdate (0x80000, file.file);
    ASSERT_TRUE (pumpUntil ([&] { return recorder.updateEnded(); }, 30000));

    EXPECT_EQ (engine.lastUpdateResult.load(), c.result);
    EXPECT_TRUE (recorder.lastStatus().startsWith (c.line)) << recorder.lastStatus();
}

// clang-format off
INSTANTIATE_TEST_SUITE_P (Cases, ReplyDeadline, testing::Values (
    DeadlineCase { "LateReplyWhileTheReportBlocks",   3000, 2300.0, Result::timeOut, "Update Fail,time out!  Address:0x80080  TimeCnt:" },
    DeadlineCase { "PromptReplyWhileTheReportBlocks", 2600, 0.0,    Result::success, "Update Sucess!  Address:0x801f4  TimeCnt:" }),
    [] (const testing::TestParamInfo<DeadlineCase>& param) { return std::string (param.param.name); });
// clang-format on

namespace
{
/** Asks the update it listens to to stop when the device's refusal of the block header arrives. */
class StopsOnTheFirstRefusal : public Recorder
{
public:
    void messageTraced (bool sent, const juce::MidiMessage& message) override
    {
        if (! sent && message.getRawDataSize() == 9 && message.getRawData()[7] == 0x06)
            stopOwnUpdate();
    }

    // Set by the test to its engine's requestUpdateStop.
    std::function<void()> stopOwnUpdate;
};
} // namespace

// A stop asked for while the header was out is looked at before the header is
// sent again: the device is not made to start erasing once more.
TEST (HeaderRefusal, StopRequestedMeanwhileSendsNoFurtherHeader)
{
    TempFile file (randomBytes (1000));
    SimulatedDevice device;
    SimulatedDevice::Faults faults;
    faults.refuse = { 1, 2, 3 };
    device.setFaults (faults);

    StopsOnTheFirstRefusal recorder;
    ListenedEngine engine (recorder);
    recorder.stopOwnUpdate = [&engine] { engine.requestUpdateStop(); };
    openPorts (engine, device.getSettings().inputIdentifier, device.getSettings().outputIdentifier);

    engine.startUpdate (0x80000, file.file);
    ASSERT_TRUE (pumpUntil ([&] { return recorder.updateEnded(); }, 10000));
    device.waitUntilIdle (5000);

    EXPECT_EQ (engine.lastUpdateResult.load(), Result::stopped);
    EXPECT_TRUE (recorder.lastStatus().startsWith ("Update Fail,stopped!  Address:0x80000  TimeCnt:")) << recorder.lastStatus();
    EXPECT_EQ (device.getMessageCount(), 1);
}
