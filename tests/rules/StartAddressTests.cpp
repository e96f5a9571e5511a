#include "rules/StartAddress.h"

#include <gtest/gtest.h>

namespace
{
struct ReadCase
{
    const char* typed;
    int expectedAddress;
    const char* writtenBack;
};

void PrintTo (const ReadCase& c, std::ostream* os) { *os << '"' << c.typed << '"'; }

class WindowReading : public testing::TestWithParam<ReadCase>
{};

struct StrictCase
{
    const char* text;
    std::optional<juce::uint32> expected;
};

void PrintTo (const StrictCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }

class CommandLineReading : public testing::TestWithParam<StrictCase>
{};
} // namespace

// The window's field: every hex digit counts, wherever it stands, and the last eight make the value.
TEST_P (WindowReading, ReadsHexDigitsAndWritesThemBack)
{
    EXPECT_EQ (StartAddress::read (GetParam().typed), GetParam().expectedAddress);
    EXPECT_EQ (StartAddress::format (StartAddress::read (GetParam().typed)), GetParam().writtenBack);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P (EdgeCases, WindowReading, testing::Values (
    ReadCase { "0x80000",     0x80000,    "0x80000" },
    ReadCase { "80000",       0x80000,    "0x80000" },
    ReadCase { "0X80000",     0x80000,    "0x80000" },
    ReadCase { "0x8 00 00",   0x80000,    "0x80000" },
    ReadCase { "0x1A2b",      0x1a2b,     "0x1a2b" },
    ReadCase { "100",         0x100,      "0x100" },
    ReadCase { "",            0,          "0" },
    ReadCase { "xyz",         0,          "0" },
    ReadCase { "123456789",   0x23456789, "0x23456789" },
    ReadCase { "fffffffff",   -1,         "0xffffffff" }));
// clang-format on

// The command line: a typo is refused, never read as another address.
TEST_P (CommandLineReading, AcceptsOnlyAPrefixAndHexDigits)
{
    EXPECT_EQ (StartAddress::parseStrict (GetParam().text), GetParam().expected);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P (Texts, CommandLineReading, testing::Values (
    StrictCase { "0x80000",      0x80000u },
    StrictCase { "80000",        0x80000u },
    StrictCase { "0X1a2B",       0x1a2bu },
    StrictCase { "0",            0u },
    StrictCase { "0xffffffff",   0xffffffffu },
    StrictCase { "0x000080000",  0x80000u },      // leading zeros do not count towards the eight digits
    StrictCase { "0x8O000",      std::nullopt },  // letter O
    StrictCase { "zz",           std::nullopt },
    StrictCase { "0x",           std::nullopt },
    StrictCase { "",             std::nullopt },
    StrictCase { "0x8 0000",     std::nullopt },
    StrictCase { "-1",           std::nullopt },
    StrictCase { "0x100000000",  std::nullopt })); // nine digits: would be cut to 0
// clang-format on

TEST (StartAddress, AddressableImagesLieWithinTheTwentyEightBitWords)
{
    struct Case
    {
        juce::uint32 address;
        juce::int64 bytes;
        bool addressable;
    };
    const Case cases[] = {
        // clang-format off
        { 0x80000,     1000,                     true },
        { 0x0fffffff,  0,                        true },   // an empty image at the last word
        { 0x0fffffff,  2,                        true },   // one word, the last one
        { 0x0fffffff,  3,                        false },  // two words: the second wraps to 0
        { 0x0ffffff0,  1000,                     false },
        { 0x10000000,  0,                        false },  // 0x10000000 is sent as 00 00 00 00
        { 0x10080000,  1000,                     false },
        { 0xffffffff,  1,                        false },  // a negative Readme address
        { 0,           (juce::int64) 1 << 29,    true },   // 2^28 words from 0: the whole space
        { 1,           (juce::int64) 1 << 29,    false },
        // clang-format on
    };

    for (const auto& c : cases)
        EXPECT_EQ (StartAddress::isAddressable (c.address, c.bytes), c.addressable) << std::hex << c.address << " " << std::dec << c.bytes;
}
