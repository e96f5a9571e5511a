#pragma once

#include <juce_core/juce_core.h>

/** What a firmware file says about itself: its kind, the description to show,
    its size line and, for a Readme image, the start address from its header.
    Only the first 128 bytes and at most maxDescriptionBytes of the embedded
    text are read, and only from a regular file.
*/
struct FirmwareFileInfo
{
    enum class Kind
    {
        readmeImage,  // begins with "Readme": header with start address and text
        soundLibrary, // begins with "Bank"
        plainImage
    };

    static constexpr int headerBufferSize = 128;

    /** The most of a Readme image's embedded text that is read and shown: a
        header may claim up to 2 GiB, and inspection runs on the message thread.
    */
    static constexpr int maxDescriptionBytes = 64 * 1024;

    Kind kind = Kind::plainImage;
    juce::String description;
    juce::String sizeLine;
    juce::int64 size = 0; // length in bytes, 0 when it cannot be obtained
    int startAddress = 0; // from the Readme header; 0 for the other kinds

    /** Set by a host that must write exactly one build (flash --sha256): the
        SHA-256 the image must have, in lower-case hexadecimal. The update then
        compares it before the block header and sends the bytes it compared.
        Never set by inspect.
    */
    juce::String requiredSha256;

    /** Never opens anything but a regular file (see isRegularFile): any other
        path is a plain image of size 0.
    */
    static FirmwareFileInfo inspect (const juce::File& file);

    /** Inspects the image that `stream` holds from its first byte, `size` bytes
        long. The stream is left at any position.
    */
    static FirmwareFileInfo inspect (juce::InputStream& stream, juce::int64 size);

    /** True when both describe the same image to write: the same kind and
        length and, for a Readme image, the same start address. A file rebuilt
        or replaced between two inspections usually differs in one of them.
    */
    bool describesSameImageAs (const FirmwareFileInfo& other) const;

    /** True for a regular file: one whose whole size is known before it is
        read, so an image can be announced with its true length. Pipes, FIFOs,
        devices, sockets and folders are not. Looks at the file without opening
        it, so a FIFO never blocks the caller.
    */
    static bool isRegularFile (const juce::File& file);

    static juce::String kindName (Kind kind);

    /** "size: " and the length in 16-bit words (a 32-bit length shifted right by one) with "%#x". */
    static juce::String sizeLineFor (juce::int64 sizeInBytes);

    static const juce::String soundLibraryDescription;
    static const juce::String plainImageDescription;
};
