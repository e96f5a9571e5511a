#pragma once

#include <juce_core/juce_core.h>

/** What a firmware file says about itself: its kind, the description to show,
    its size line and, for a Readme image, the start address from its header.
    Only the first 128 bytes and the embedded text are read.
*/
struct FirmwareFileInfo
{
    enum class Kind
    {
        readmeImage,   // begins with "Readme": header with start address and text
        soundLibrary,  // begins with "Bank"
        plainImage
    };

    static constexpr int headerBufferSize = 128;

    Kind kind = Kind::plainImage;
    juce::String description;
    juce::String sizeLine;
    juce::int64 size = 0;      // length in bytes, 0 when it cannot be obtained
    int startAddress = 0;      // from the Readme header; 0 for the other kinds

    static FirmwareFileInfo inspect (const juce::File& file);

    static juce::String kindName (Kind kind);

    /** "size: " and the length in 16-bit words (a 32-bit length shifted right by one) with "%#x". */
    static juce::String sizeLineFor (juce::int64 sizeInBytes);

    static const juce::String soundLibraryDescription;
    static const juce::String plainImageDescription;
};
