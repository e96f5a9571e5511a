#pragma once

#include <CLI/CLI.hpp>

#include <juce_core/juce_core.h>

/** The checks a value of tonflasher-cli's options goes through, as CLI11
    validators and transforms. Each refuses a text in the project's words
    ("needs a number of units from 1 to 64, not "0x10""), which CLI11 puts after
    the option's name; numbers are decimal digits only (010 is ten; no 0x,
    sign, exponent or fullwidth digit), and a transform hands CLI11 the
    canonical text it converts.
*/
namespace Values
{
/** Every option's value: not empty, and not another option (--log --help
    would otherwise write a file named "--help"). "-" alone is a value.
*/
CLI::Validator aValue();

/** A whole number from `low` to `high`, as `what` names it. */
CLI::Validator count (int low, int high, const std::string& what);

/** A number of seconds or milliseconds: digits with at most one point, up to `highest`. */
CLI::Validator decimal (double highest, const std::string& what);

/** A start address: hexadecimal digits, with or without 0x (StartAddress::parseStrict). */
CLI::Validator wordAddress();

/** A SHA-256 as 64 hexadecimal digits; handed on in lower case. */
CLI::Validator sha256();

/** A serial line's speed this platform can set. */
CLI::Validator speed();

/** The simulated device's 11 identity bytes as 22 hexadecimal digits, each byte 00 to 7f. */
CLI::Validator identity();

/** Message numbers from 1, separated by commas: "3" or "2,5". */
CLI::Validator messageList();

/** "N" or "N:VALUE" (with a value only when `valueNeeded`): a message number,
    and a value `readValue` takes (false when it is not one).
*/
CLI::Validator numbered (bool valueNeeded, std::function<bool (const juce::String&)> readValue, const std::string& what);

//==============================================================================
// The readers behind the checks, for the values an option's function takes
// apart once they have passed.

/** A whole number in decimal digits, up to nine of them. */
bool readCount (const juce::String& text, int& value);

/** Digits with at most one point. */
bool readDecimal (const juce::String& text, double& value);

/** A code of 0 to 0x7f, decimal or 0x-prefixed hexadecimal. */
bool readCode (const juce::String& text, int& value);

/** The message number before ":" and the text after it (empty without one). */
int messageNumberOf (const juce::String& text);
juce::String valueAfterNumber (const juce::String& text);
} // namespace Values
