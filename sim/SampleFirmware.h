#pragma once

#include <juce_core/juce_core.h>

/** Sample firmware files for trying the tool without hardware or a real image:
    a Readme image (header with a start address and a two-language description)
    and a plain image of odd length. The bytes after the headers are random.
*/
namespace SampleFirmware
{
constexpr int readmeStartAddress = 0x40000;

juce::MemoryBlock readmeImage (int startAddress, const juce::String& description, size_t size);
juce::MemoryBlock plainImage (size_t size);

/** Writes readme-sample.bin and plain-sample.bin into `folder`; returns the files written. */
juce::Array<juce::File> writeSamples (const juce::File& folder, juce::String& error);
}
