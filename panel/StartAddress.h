#pragma once

#include <juce_core/juce_core.h>

/** The start address as the user types and reads it: hexadecimal digits only,
    with everything else skipped ("0x80000", "80000" and "0X80000" are the same
    address), and written back with "%#x".
*/
namespace StartAddress
{
    constexpr const char* defaultText = "0x80000";

    /** Every hexadecimal digit counts, wherever it stands; the last eight make the value. */
    int read (const juce::String& text);

    /** "0x" and lower-case digits; zero is written as "0". */
    juce::String format (int address);
}
