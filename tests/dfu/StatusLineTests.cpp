/*
 * Checks the exact text a report turns into, one table row for each form. Each row's values are
 * copied into a fresh report, whose statusLine() must equal the row's text in full, spacing
 * included.
 */
#include "dfu/UpdateReport.h"

#include <gtest/gtest.h>

// The window's status line is made from the typed report in one place; these
// are the forms the rules single out, start address 0 among them.
namespace
{
using Phase = UpdateReport::Phase;

struct LineCase
{
    // Used as the test's name suffix, so it must be unique and contain letters and digits only.
    const char* name;
    Phase phase;
    // Picks the wording once the phase is finished; the erase and data rows carry notRun.
    UpdateResult result;
    // Printed in lower-case hex, so 0x80080 appears as "0x80080". The noDevice and fileMissing
    // lines leave out both address and time.
    juce::uint32 address;
    int seconds;
    // Tells a refused header from a refused data message, which share one result. The zero address
    // in the refused header's row prints as "0", yet the timed-out header's row prints "0x0".
    bool inHeaderPhase;
    const char* line;
};

void PrintTo (const LineCase& c, std::ostream* os) { *os << c.name; }

class StatusLine : public testing::TestWithParam<LineCase>
{};
} // namespace

TEST_P (StatusLine, IsMadeFromTheReport)
{
    const auto& c = GetParam();
    // Fields not set below keep their defaults.
    UpdateReport r;
    r.phase = c.phase;
    r.result = c.result;
    r.address = c.address;
    r.seconds = c.seconds;
    r.inHeaderPhase = c.inHeaderPhase;

    EXPECT_EQ (r.statusLine(), juce::String (c.line));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P (Forms, StatusLine, testing::Values (
    LineCase { "EraseWait",            Phase::erase,    UpdateResult::notRun,   0x80000, 0,  true,  "Wait Flash Erase...  Address:0x80000  TimeCnt:0s" },
    LineCase { "Written",              Phase::data,     UpdateResult::notRun,   0x80080, 12, false, "File Write Start...  Address:0x80080  TimeCnt:12s" },
    LineCase { "Success",              Phase::finished, UpdateResult::success,  0x80002, 3,  false, "Update Sucess!  Address:0x80002  TimeCnt:3s" },
    LineCase { "HeaderRefusedAtZero",  Phase::finished, UpdateResult::refused,  0,       0,  true,  "Update Fail,Nack!  Address:0  TimeCnt:0s" },
    LineCase { "HeaderAbortedHashForm", Phase::finished, UpdateResult::aborted, 0x80000, 1,  true,  "Update Fail,Abort!  Address:0x80000  TimeCnt:1s" },
    LineCase { "HeaderTimedOutAtZero", Phase::finished, UpdateResult::timeOut,  0,       2,  true,  "Update Fail,time out!  Address:0x0  TimeCnt:2s" },
    LineCase { "DataRefused",          Phase::finished, UpdateResult::refused,  0x80080, 1,  false, "Update Fail,Nack!  Address:0x80080  TimeCnt:1s" },
    LineCase { "NoDeviceStandsAlone",  Phase::finished, UpdateResult::noDevice, 0x80000, 0,  false, "No target device detected!" },
    LineCase { "NoFileStandsAlone",    Phase::finished, UpdateResult::fileMissing, 0x80000, 0, false, "File is not exists" }),
    [] (const testing::TestParamInfo<LineCase>& param) { return std::string (param.param.name); });
// clang-format on
