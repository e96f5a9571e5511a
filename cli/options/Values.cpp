/*
 * Turns option texts into checked values in two layers. The readers parse one text and answer
 * false, or 0 for a message number, when it does not fit. The factories wrap such checks in CLI11
 * validators, whose lambda returns an empty string to accept and a "needs ..." message to refuse.
 * Validators built by `rule` leave the text as typed, while count, speed and sha256 overwrite it
 * with a canonical form. The lambdas capture limits and wording by copy, since they run after the
 * factory has returned.
 */
#include "cli/options/Values.h"
#include "midi/SerialLine.h"
#include "rules/ImageChecksum.h"
#include "rules/StartAddress.h"

namespace
{
// Decodes by byte count, so a non-ASCII digit becomes one character that the containsOnly tests
// refuse, not a run of stray bytes.
juce::String textOf (const std::string& value)
{
    return juce::String::fromUTF8 (value.data(), (int) value.size());
}

std::string notA (const std::string& what, const std::string& value)
{
    return "needs " + what + ", not \"" + value + "\"";
}

/** A validator that refuses every value `isValid` refuses, naming what it wants. */
CLI::Validator rule (std::function<bool (const juce::String&)> isValid, const std::string& what)
{
    return CLI::Validator (
        [isValid, what] (std::string& value) { return isValid (textOf (value)) ? std::string() : notA (what, value); },
        {}, what);
}
} // namespace

namespace Values
{
bool readCount (const juce::String& text, int& value)
{
    // Nine digits at most keeps the result within an int: 999999999 fits, while ten digits could
    // overflow. On refusal `value` is left untouched.
    if (text.isEmpty() || ! text.containsOnly ("0123456789") || text.length() > 9)
        return false;

    value = text.getIntValue();
    return true;
}

bool readDecimal (const juce::String& text, double& value)
{
    // The first and last point must be at the same index, which also holds without one (both -1).
    // So "5", ".5" and "5." pass, while "1.2.3" and a lone "." do not.
    if (! text.containsAnyOf ("0123456789") || ! text.containsOnly ("0123456789.") || text.indexOfChar ('.') != text.lastIndexOfChar ('.'))
        return false;

    value = text.getDoubleValue();
    return true;
}

bool readCode (const juce::String& text, int& value)
{
    if (text.startsWithIgnoreCase ("0x"))
    {
        const auto digits = text.substring (2);

        if (digits.isEmpty() || digits.length() > 2 || ! digits.containsOnly ("0123456789abcdefABCDEF"))
            return false;

        value = digits.getHexValue32();
        // `value` is already written when the range test fails: "0x80" stores 128 and returns
        // false, so callers must look at the result first.
        return value <= 0x7f;
    }

    return readCount (text, value) && value <= 0x7f;
}

int messageNumberOf (const juce::String& text)
{
    int n = 0;
    // Zero can stand for "no number" because numbering starts at 1: "3:0x10" gives 3, while "0:5",
    // ":5" and "x" give 0. Without a colon the whole text is read.
    return readCount (text.upToFirstOccurrenceOf (":", false, false), n) && n >= 1 ? n : 0;
}

juce::String valueAfterNumber (const juce::String& text)
{
    return text.fromFirstOccurrenceOf (":", false, false);
}

CLI::Validator aValue()
{
    return CLI::Validator (
        [] (std::string& value) -> std::string {
            if (value.empty())
                return "needs a value, not an empty one";

            // Refuses negative numbers too, since "-5" begins like an option.
            if (value[0] == '-' && value != "-")
                return "needs a value, not the option " + value;

            return {};
        },
        {}, "a value");
}

CLI::Validator count (int low, int high, const std::string& what)
{
    return CLI::Validator (
        [low, high, what] (std::string& value) {
        int n = 0;

        if (! readCount (textOf (value), n) || n < low || n > high)
            return notA (what, value);

        value = std::to_string (n); // CLI11 reads "010" as octal
        return std::string();
        },
        {}, what);
}

CLI::Validator decimal (double highest, const std::string& what)
{
    return rule ([highest] (const juce::String& v) { double d = 0; return readDecimal (v, d) && d <= highest; }, what);
}

CLI::Validator wordAddress()
{
    // A typo must never become another address: only 0x and hex digits.
    return rule ([] (const juce::String& v) { return StartAddress::parseStrict (v).has_value(); }, "a hexadecimal word address such as 0x80000");
}

CLI::Validator sha256()
{
    return CLI::Validator (
        [] (std::string& value) {
        const auto checksum = ImageChecksum::parse (textOf (value));

        if (! checksum)
            return notA ("the image's SHA-256 as 64 hexadecimal digits", value);

        value = checksum->toStdString();
        return std::string();
        },
        {}, "hexadecimal");
}

CLI::Validator speed()
{
    return CLI::Validator (
        [] (std::string& value) {
        int n = 0;

        if (! readCount (textOf (value), n) || ! SerialLine::isSupportedBaudRate (n))
            return notA ("a speed this platform can set, such as 31250", value);

        value = std::to_string (n);
        return std::string();
        },
        {}, "speed");
}

CLI::Validator identity()
{
    return CLI::Validator (
        [] (std::string& value) -> std::string {
            const auto text = textOf (value);

            // The length is settled first, so the loop finds two digits for each of its 11 bytes.
            // Byte 1, for example, is characters 2 and 3, and "80" there is 128, above 0x7f.
            if (text.length() != 22 || ! text.containsOnly ("0123456789abcdefABCDEF"))
                return "needs 22 hexadecimal digits (11 bytes)";

            for (int i = 0; i < 11; ++i)
                if (text.substring (2 * i, 2 * i + 2).getHexValue32() > 0x7f)
                    return "bytes are MIDI data bytes: each must be 00 to 7f";

            return {};
        },
        {}, "hexadecimal");
}

CLI::Validator messageList()
{
    return rule (
        [] (const juce::String& v) {
        // Spaces around an item are allowed, so "2, 5" passes. An item with a colon is refused
        // separately, because messageNumberOf would read "2:7" as 2.
        for (auto& item : juce::StringArray::fromTokens (v, ",", {}))
            if (messageNumberOf (item.trim()) == 0 || item.trim().containsChar (':'))
                return false;

        return true;
        },
        "message numbers from 1");
}

CLI::Validator numbered (bool valueNeeded, std::function<bool (const juce::String&)> readValue, const std::string& what)
{
    return rule (
        [valueNeeded, readValue] (const juce::String& v) {
        if (messageNumberOf (v) == 0)
            return false;

        // A colon always brings in `readValue`, even with nothing after it: "3:" hands it an empty
        // text. A bare "3" passes only if no value is needed.
        return v.containsChar (':') ? readValue (valueAfterNumber (v)) : ! valueNeeded;
        },
        what);
}
} // namespace Values
