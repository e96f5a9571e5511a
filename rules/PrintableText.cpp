#include "rules/PrintableText.h"

namespace PrintableText
{
juce::String of (const juce::String& text)
{
    juce::String printable;
    printable.preallocateBytes (text.getNumBytesAsUTF8());

    for (auto c : text)
        printable += (c < 0x20 || (c >= 0x7f && c <= 0x9f)) ? replacement : c;

    return printable;
}
} // namespace PrintableText
