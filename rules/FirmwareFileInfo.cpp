#include "rules/FirmwareFileInfo.h"
#include "rules/OutsideText.h"
#include "rules/RegularFileStream.h"

#include <cstring>

#if ! JUCE_WINDOWS
#include <sys/stat.h>
#endif

const juce::String FirmwareFileInfo::soundLibraryDescription =
    juce::CharPointer_UTF8 ("\xe8\xbf\x99\xe6\x98\xaf\xe4\xb8\x80\xe4\xb8\xaa\xe9\x9f\xb3\xe8\x89\xb2\xe5\xba\x93\xe6\x96\x87\xe4\xbb\xb6!"
                            "\nThis is a sound library file!");

const juce::String FirmwareFileInfo::plainImageDescription =
    juce::CharPointer_UTF8 ("\xe8\xbf\x99\xe6\x98\xaf\xe4\xb8\x80\xe4\xb8\xaa\xe4\xba\x8c\xe8\xbf\x9b\xe5\x88\xb6\xe6\x96\x87\xe4\xbb\xb6!"
                            "\nThis is a binary file!");

namespace
{
juce::int32 readInt32LE (const juce::uint8* p)
{
    return (juce::int32) juce::ByteOrder::littleEndianInt (p);
}

// UTF-16 text, its pairs of surrogates joined; a surrogate without its
// partner is shown as U+FFFD, and a NUL ends the text.
juce::String fromUtf16 (const juce::uint8* data, size_t size, bool bigEndian)
{
    juce::String text;
    juce::juce_wchar high = 0;

    for (size_t at = 0; at + 1 < size; at += 2)
    {
        const auto unit = (juce::juce_wchar) (bigEndian ? (data[at] << 8 | data[at + 1]) : (data[at + 1] << 8 | data[at]));

        if (unit == 0)
            break;

        if (high != 0 && unit >= 0xdc00 && unit <= 0xdfff)
        {
            text += (juce::juce_wchar) (0x10000 + ((high - 0xd800) << 10) + (unit - 0xdc00));
            high = 0;
            continue;
        }

        if (high != 0)
            text += (juce::juce_wchar) 0xfffd;

        high = unit >= 0xd800 && unit <= 0xdbff ? unit : 0;

        if (high == 0)
            text += (unit >= 0xdc00 && unit <= 0xdfff) ? (juce::juce_wchar) 0xfffd : unit;
    }

    if (high != 0)
        text += (juce::juce_wchar) 0xfffd;

    return text;
}

// The embedded text of a Readme image. Out-of-range values never read past the
// file or allocate more than it holds: what can be read is shown, or nothing.
juce::String readEmbeddedText (juce::InputStream& stream, juce::int64 fileSize,
                               juce::int64 textOffset, juce::int32 textLength)
{
    if (textLength <= 0 || textOffset < 0 || textOffset >= fileSize)
        return {};

    const auto available = juce::jmin ((juce::int64) textLength, fileSize - textOffset,
                                       (juce::int64) FirmwareFileInfo::maxDescriptionBytes);

    if (! stream.setPosition (textOffset))
        return {};

    juce::HeapBlock<juce::uint8> text ((size_t) available);
    const int got = stream.read (text.get(), (int) available);

    const auto size = (size_t) juce::jmax (0, got);

    if (size == 1)
        return juce::String::charToString (text[0]);

    // UTF-16 with its byte order mark is read as such; anything else as UTF-8
    // when it is well-formed (JUCE's own check takes overlong forms), else byte
    // by byte as Windows-1252.
    if (size >= 2 && ((text[0] == 0xff && text[1] == 0xfe) || (text[0] == 0xfe && text[1] == 0xff)))
        return fromUtf16 (text.get() + 2, size - 2, text[0] == 0xfe);

    // A NUL ends the text (a field padded with them).
    const size_t skip = size >= 3 && text[0] == 0xef && text[1] == 0xbb && text[2] == 0xbf ? 3 : 0;
    const auto* end = static_cast<const juce::uint8*> (std::memchr (text.get() + skip, 0, size - skip));
    const auto length = end != nullptr ? (size_t) (end - text.get()) : size;
    return OutsideText::fromUtf8OrWindows1252 (text.get() + skip, length - skip);
}
} // namespace

FirmwareFileInfo FirmwareFileInfo::inspect (const juce::File& file)
{
    if (! isRegularFile (file))
    {
        FirmwareFileInfo info;
        info.description = plainImageDescription;
        info.sizeLine = sizeLineFor (0);
        return info;
    }

    // Opened without waiting, and measured as opened: a FIFO or another file
    // put in its place meanwhile is never waited on, nor read with this one's length.
    RegularFileStream stream (file);

    if (! stream.openedOk())
    {
        // Not readable: a plain image as far as anyone can tell, with its length.
        const auto size = FirmwareFileInfo::isRegularFile (file) ? juce::jmax ((juce::int64) 0, file.getSize()) : 0;
        FirmwareFileInfo info;
        info.size = size;
        info.description = plainImageDescription;
        info.sizeLine = sizeLineFor (size);
        return info;
    }

    return inspect (stream, stream.getTotalLength());
}

FirmwareFileInfo FirmwareFileInfo::inspect (juce::InputStream& stream, juce::int64 size)
{
    FirmwareFileInfo info;
    info.size = juce::jmax ((juce::int64) 0, size);

    juce::uint8 header[headerBufferSize] = {};
    const int got = stream.setPosition (0) ? juce::jmax (0, stream.read (header, headerBufferSize)) : 0;

    // A Readme image needs its whole 20-byte header; anything shorter is a plain image.
    if (got >= 20 && std::memcmp (header, "Readme", 6) == 0)
    {
        info.kind = Kind::readmeImage;
        info.startAddress = readInt32LE (header + 8);
        info.description = readEmbeddedText (stream, info.size, (juce::int64) readInt32LE (header + 12), readInt32LE (header + 16));
    }
    else if (got >= 4 && std::memcmp (header, "Bank", 4) == 0)
    {
        info.kind = Kind::soundLibrary;
        info.description = soundLibraryDescription;
    }
    else
    {
        info.kind = Kind::plainImage;
        info.description = plainImageDescription;
    }

    info.sizeLine = sizeLineFor (info.size);
    return info;
}

bool FirmwareFileInfo::describesSameImageAs (const FirmwareFileInfo& other) const
{
    return kind == other.kind && size == other.size && (kind != Kind::readmeImage || startAddress == other.startAddress);
}

bool FirmwareFileInfo::isRegularFile (const juce::File& file)
{
#if JUCE_WINDOWS
    return file.existsAsFile();
#else
    struct stat info
    {};
    return file.getFullPathName().isNotEmpty() && ::stat (file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode);
#endif
}

juce::String FirmwareFileInfo::kindName (Kind kind)
{
    switch (kind)
    {
        // clang-format off
        case Kind::readmeImage:  return "Readme image";
        case Kind::soundLibrary: return "sound library";
        case Kind::plainImage:   return "plain image";
            // clang-format on
    }

    return {};
}

juce::String FirmwareFileInfo::sizeLineFor (juce::int64 sizeInBytes)
{
    const auto low32 = (juce::int32) (juce::uint32) (juce::uint64) sizeInBytes;
    return "size: " + juce::String::formatted ("%#x", (unsigned int) (low32 >> 1));
}
