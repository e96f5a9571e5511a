/*
 * Converts the start address between the field's hexadecimal text and a 32-bit int.
 */
#include "panel/StartAddress.h"

int StartAddress::read (const juce::String& text)
{
    return text.getHexValue32();
}

juce::String StartAddress::format (int address)
{
    return juce::String::formatted ("%#x", (unsigned int) address);
}
