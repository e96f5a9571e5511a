#include "dfu/FirmwareImage.h"
#include "rules/ImageChecksum.h"
#include "rules/StartAddress.h"

FirmwareImage::FirmwareImage (const juce::File& f, std::optional<FirmwareFileInfo> i)
    : file (f)
    , inspected (std::move (i))
{
}

std::optional<UpdateResult> FirmwareImage::load()
{
    const std::lock_guard<std::mutex> sl (lock);

    if (! std::exchange (attempted, true))
        outcome = read();

    return outcome;
}

// Called with the lock held, once.
std::optional<UpdateResult> FirmwareImage::read()
{
    if (file == juce::File() || ! file.exists())
        return UpdateResult::fileMissing;

    // Only a regular file has a length known before it is read; a FIFO is never opened.
    if (! FirmwareFileInfo::isRegularFile (file))
        return UpdateResult::readError;

    juce::FileInputStream stream (file);

    if (stream.failedToOpen())
        return UpdateResult::readError;

    const auto length = stream.getTotalLength();

    // Never read through what the length field cannot announce anyway.
    if (! StartAddress::fitsTheLengthField (length))
        return UpdateResult::fileTooLarge;

    // Up to 512 MiB: a machine that cannot spare it fails the read, nothing is sent.
    juce::HeapBlock<juce::uint8> bytes;

    if (length > 0)
    {
        bytes.malloc ((size_t) length);

        if (bytes == nullptr)
            return UpdateResult::readError;
    }

    // Large reads: the whole file in a few system calls.
    for (juce::int64 got = 0; got < length;)
    {
        const auto n = stream.read (bytes.get() + got, (int) juce::jmin ((juce::int64) (1 << 24), length - got));

        // A file that shrank or failed under us is not the image announced.
        if (n <= 0)
            return UpdateResult::readError;

        got += n;
    }

    // The copy must still be the image the host inspected and took the address from.
    if (inspected.has_value())
    {
        juce::MemoryInputStream copy (bytes.get(), (size_t) length, false);

        if (! FirmwareFileInfo::inspect (copy, length).describesSameImageAs (*inspected))
            return UpdateResult::fileChanged;
    }

    data = std::move (bytes);
    size = length;
    loaded = true;

    if (inspected.has_value() && inspected->requiredSha256.isNotEmpty() && checksumLocked() != inspected->requiredSha256)
        return UpdateResult::checksumMismatch;

    return {};
}

bool FirmwareImage::hasBeenRead() const
{
    const std::lock_guard<std::mutex> sl (lock);
    return loaded;
}

const juce::uint8* FirmwareImage::getData() const
{
    const std::lock_guard<std::mutex> sl (lock);
    return loaded ? data.get() : nullptr;
}

juce::int64 FirmwareImage::getSize() const
{
    const std::lock_guard<std::mutex> sl (lock);
    return loaded ? size : 0;
}

std::optional<juce::String> FirmwareImage::sha256() const
{
    const std::lock_guard<std::mutex> sl (lock);

    if (! loaded)
        return std::nullopt;

    return checksumLocked();
}

// Called with the lock held, after the bytes were read.
juce::String FirmwareImage::checksumLocked() const
{
    if (checksum.isEmpty())
        checksum = ImageChecksum::sha256Of (data.get(), (size_t) size);

    return checksum;
}
