#include "support/PanelUpdate.h"
#include "support/TempFiles.h"

#include <filesystem>
#include <fstream>

namespace
{
// A 1000-byte image goes out as message 1 (the block header) and messages 2 to 5
// (chunks of 256, 256, 256 and 232 bytes, 500 words) when nothing is refused.
constexpr size_t smallImage = 1000;

enum class During
{
    nothing,
    closeWindow,
    truncateFile,
    overwriteFile // the same length, other bytes, written in place
};

struct FaultCase
{
    const char* name;
    SimulatedDevice::Faults faults;
    juce::String expectedLine;  // without its time part; empty when the window is closed
    int minSeconds, maxSeconds; // bounds of the time part, and of the worker's run
    int wordsInFlash;           // written in a row from 0x80000; -1: whatever was acknowledged
    size_t imageSize = smallImage;
    double latencyMs = 0.0, eraseMsPer64k = 0.0;
    During during = During::nothing;
    int atMessage = 0; // when the action happens: once the device has this many messages
};

void PrintTo (const FaultCase& c, std::ostream* os) { *os << c.name; }

// clang-format off
SimulatedDevice::Faults none()                               { return {}; }
SimulatedDevice::Faults refuse (std::set<int> n)             { SimulatedDevice::Faults f; f.refuse = std::move (n); return f; }
SimulatedDevice::Faults abortAt (int n, int code)            { SimulatedDevice::Faults f; f.abort[n] = code; return f; }
SimulatedDevice::Faults silentAt (int n)                     { SimulatedDevice::Faults f; f.silent = { n }; return f; }
SimulatedDevice::Faults lateAt (int n, double ms)            { SimulatedDevice::Faults f; f.late[n] = ms; return f; }
SimulatedDevice::Faults vanishAt (int n)                     { SimulatedDevice::Faults f; f.vanishAt = n; return f; }
SimulatedDevice::Faults identityFirst (std::map<int, double> n) { SimulatedDevice::Faults f; f.identityFirst = std::move (n); return f; }
SimulatedDevice::Faults withRefusals (SimulatedDevice::Faults f, std::set<int> n) { f.refuse = std::move (n); return f; }
SimulatedDevice::Faults noise()                              { SimulatedDevice::Faults f; f.noise = true; return f; }
// clang-format on

class FaultTable : public PanelWithDevice,
                   public testing::WithParamInterface<FaultCase>
{};
} // namespace

// Every row: a scripted device (or user) behaviour, the final status line, how
// long the worker may take, and what reached the flash. Nothing may hang,
// crash, or report "Update Sucess!" for an image that did not fully arrive.
TEST_P (FaultTable, EndsWithItsLineAndWritesWhatWasAcknowledged)
{
    const auto& c = GetParam();
    const auto image = randomBytes (c.imageSize, 3);
    TempFile file (image);
    device->setTiming (c.latencyMs, c.eraseMsPer64k, 0.0);
    device->setFaults (c.faults);

    ASSERT_TRUE (start (file.path()));
    const auto started = juce::Time::getMillisecondCounterHiRes();
    auto elapsedSeconds = [started] { return (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0; };

    if (c.during != During::nothing)
    {
        ASSERT_TRUE (pumpUntil ([&] { return device->getMessageCount() >= c.atMessage; }));

        if (c.during == During::closeWindow)
        {
            pumpFor (200);
            const auto closing = juce::Time::getMillisecondCounterHiRes();
            panel.reset();
            EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - closing, 1500.0) << "closing the window waited for the update";
            EXPECT_LT (elapsedSeconds(), c.maxSeconds + 3.0);
            device->waitUntilIdle (5000);
            EXPECT_LT (device->writtenWordCount(), image.size() / 2);
            return;
        }

        if (c.during == During::truncateFile)
        {
            std::filesystem::resize_file (file.path().toStdString(), 3000);
        }
        else
        {
            const auto other = randomBytes (c.imageSize, 4);
            std::fstream inPlace (file.path().toStdString(), std::ios::in | std::ios::out | std::ios::binary);
            inPlace.write (reinterpret_cast<const char*> (other.data()), (std::streamsize) other.size());
            inPlace.close();
            juce::MemoryBlock now;
            ASSERT_TRUE (file.file.loadFileAsData (now));
            ASSERT_EQ (now, juce::MemoryBlock (other.data(), other.size())) << "the file holds the other image now";
        }
    }

    ASSERT_TRUE (waitForEnd (20000));
    EXPECT_LT (elapsedSeconds(), c.maxSeconds + 3.0);

    const auto [line, timeCount] = splitTime (lastStatus());
    EXPECT_EQ (line, c.expectedLine);
    EXPECT_GE (timeCount, c.minSeconds) << lastStatus();
    EXPECT_LE (timeCount, c.maxSeconds) << lastStatus();

    device->waitUntilIdle (5000);

    if (c.wordsInFlash >= 0)
    {
        EXPECT_EQ (device->writtenRunFrom (0x80000), (juce::uint32) c.wordsInFlash);
        EXPECT_EQ (device->writtenWordCount(), (juce::uint64) c.wordsInFlash);
    }

    if (line.startsWith ("Update Sucess!"))
    {
        EXPECT_EQ (flashBytes (0x80000, (juce::uint32) (image.size() + 1) / 2), image);
        EXPECT_EQ (panel->progress, 1.0);
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P (Rows, FaultTable, testing::Values (
    FaultCase { "NoFault",                    none(),                         "Update Sucess!  Address:0x801f4",          0, 1, 500 },
    FaultCase { "FiveRefusalsSurvive",        refuse ({ 1, 2, 3, 6, 8 }),     "Update Sucess!  Address:0x801f4",          0, 1, 500 },
    FaultCase { "SixthRefusalOnData",         refuse ({ 1, 2, 3, 6, 8, 10 }), "Update Fail,Nack!  Address:0x80180",       0, 1, 384 },
    FaultCase { "SixthRefusalOnHeader",       refuse ({ 1, 2, 3, 4, 5, 6 }),  "Update Fail,Nack!  Address:0x80000",       0, 1, 0 },
    FaultCase { "AbortOnHeader",              abortAt (1, 0x7f),              "Update Fail,Abort!  Address:0x80000",      0, 0, 0 },
    FaultCase { "AbortOnData",                abortAt (3, 0x00),              "Update Fail,Abort!  Address:0x80080",      0, 1, 128 },
    FaultCase { "SilentHeaderPastEraseLimit", silentAt (1),                   "Update Fail,time out!  Address:0x80000",   2, 3, 0 },
    FaultCase { "SilentData",                 silentAt (4),                   "Update Fail,time out!  Address:0x80100",   1, 3, 256 },
    FaultCase { "LateDataPastTwoSeconds",     lateAt (3, 2600.0),             "Update Fail,time out!  Address:0x80080",   1, 3, 256 },
    FaultCase { "LateDataWithinTwoSeconds",   lateAt (3, 1200.0),             "Update Sucess!  Address:0x801f4",          1, 2, 500 },
    FaultCase { "LateHeaderWithinEraseLimit", lateAt (1, 1500.0),             "Update Sucess!  Address:0x801f4",          1, 2, 500 },
    // A device whose ports leave the lists is noticed within a second, in
    // either phase, long before the erase limit or the reply time-out.
    FaultCase { "VanishDuringEraseWait",      vanishAt (1),                   "Update Fail,time out!  Address:0x80000",   0, 1, 0, 20 * 65536 },
    FaultCase { "VanishDuringDataPhase",      vanishAt (3),                   "Update Fail,time out!  Address:0x80080",   0, 1, 128 },
    // An identity reply is never the answer to a block header or data message:
    // the device's own reply is, and a refusal after it still counts.
    FaultCase { "IdentityReplyDuringUpdate",  identityFirst ({ { 1, 0.0 }, { 3, 0.0 } }), "Update Sucess!  Address:0x801f4", 0, 1, 500 },
    FaultCase { "IdentityReplyBeforeRefusal", withRefusals (identityFirst ({ { 5, 200.0 } }), { 5 }), "Update Sucess!  Address:0x801f4", 0, 1, 500 },
    // 431 replies: the garbage SysEx between them takes every length from 2 to 421 bytes.
    FaultCase { "ForeignTrafficAndGarbage",   noise(),                        "Update Sucess!  Address:0x8d6d8",          0, 3, 110000 / 2, 110000 },
    FaultCase { "WindowClosedDuringEraseWait", none(),                        "", 0, 1, -1, 4096, 0.0, 60000.0, During::closeWindow, 1 },
    FaultCase { "WindowClosedDuringDataPhase", none(),                        "", 0, 2, -1, 1 << 20, 2.0, 0.0, During::closeWindow, 20 },
    // The image is read whole before the block header: what happens to the file afterwards changes nothing sent.
    FaultCase { "FileTruncatedWhileSending",  none(),                         "Update Sucess!  Address:0x88000",          0, 3, 32768, 64 * 1024, 3.0, 0.0, During::truncateFile, 5 },
    FaultCase { "FileOverwrittenWhileSending", none(),                        "Update Sucess!  Address:0x88000",          0, 3, 32768, 64 * 1024, 3.0, 0.0, During::overwriteFile, 5 }),
    [] (const testing::TestParamInfo<FaultCase>& param) { return std::string (param.param.name); });
// clang-format on

TEST_F (PanelWithDevice, HandshakeFailureIsReportedInBothFields)
{
    TempFile file (randomBytes (smallImage));
    device->unplug();
    panel->progress = 0.5;

    ASSERT_TRUE (start (file.path()));
    ASSERT_TRUE (waitForEnd());

    EXPECT_EQ (lastStatus(), "No target device detected!");
    EXPECT_EQ (panel->statusEditor->getText(), "No target device detected!");
    EXPECT_EQ (panel->targetDeviceEditor->getText(), "No target device detected!");
    EXPECT_EQ (panel->progress, 0.0);
}

TEST_F (PanelWithDevice, HeaderRefusedThenAcknowledgedGetsTheFullEraseLimitAgain)
{
    // 64 KiB: an erase limit of 40 ticks. Each header waits 1.5 s; the last one takes 3.5 s.
    device->setFaults ([] { SimulatedDevice::Faults f; f.refuse = { 1 }; f.late = { { 1, 1500.0 }, { 2, 3500.0 } }; return f; }());
    TempFile file (randomBytes (65536));

    ASSERT_TRUE (start (file.path()));
    ASSERT_TRUE (waitForEnd());

    EXPECT_TRUE (lastStatus().startsWith ("Update Sucess!  Address:0x88000")) << lastStatus();
}

TEST_F (PanelWithDevice, EraseLineIsRefreshedEverySecond)
{
    // Two started 64 KiB blocks: 2.5 s of erase within an erase limit of 4 s.
    device->setTiming (0.0, 1250.0, 0.0);
    TempFile file (randomBytes (65537));

    ASSERT_TRUE (start (file.path()));
    ASSERT_TRUE (waitForEnd());

    const auto lines = panel->statusLines();
    juce::StringArray eraseLines;

    for (auto& l : lines)
        if (l.startsWith ("Wait Flash Erase..."))
            eraseLines.add (l);

    ASSERT_GE (eraseLines.size(), 3);
    EXPECT_EQ (eraseLines[0], "Wait Flash Erase...  Address:0x80000  TimeCnt:0s");
    EXPECT_EQ (eraseLines[1], "Wait Flash Erase...  Address:0x80000  TimeCnt:1s");
    EXPECT_EQ (eraseLines[2], "Wait Flash Erase...  Address:0x80000  TimeCnt:2s");
}
