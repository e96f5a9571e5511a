#include "dfu/FirmwareImage.h"
#include "rules/ImageChecksum.h"
#include "rules/RegularFileStream.h"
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

    // A file that is being written is read once it has been left alone: one
    // still changing after a few tries is not the image the host inspected.
    constexpr int reads = 3;

    for (int i = 0; i < reads; ++i)
    {
        bool changed = false;

        if (auto failed = readOnce (changed))
            return failed;

        if (! changed)
            break;

        if (i == reads - 1)
            return UpdateResult::fileChanged;
    }

    // The copy must still be the image the host inspected and took the address from.
    if (inspected.has_value())
    {
        juce::MemoryInputStream copy (data.get(), (size_t) size, false);

        if (! FirmwareFileInfo::inspect (copy, size).describesSameImageAs (*inspected))
            return UpdateResult::fileChanged;
    }

    loaded = true;

    if (inspected.has_value() && inspected->requiredSha256.isNotEmpty() && checksumLocked() != inspected->requiredSha256)
        return UpdateResult::checksumMismatch;

    return {};
}

// Called with the lock held: one read of the whole file into `data`. Sets
// `changedMeanwhile` when the file was written to while it was read.
std::optional<UpdateResult> FirmwareImage::readOnce (bool& changedMeanwhile)
{
    // Opened without waiting (never a FIFO), measured as opened (never another
    // file's length); only a regular file has a length known before it is read.
    RegularFileStream stream (file);

    if (! stream.openedOk())
        return UpdateResult::readError;

    const auto length = stream.getTotalLength();

    // Never read through what the length field cannot announce anyway.
    if (! StartAddress::fitsTheLengthField (length))
        return UpdateResult::fileTooLarge;

    // Up to 512 MiB: a machine that cannot spare it fails the read, nothing is sent.
    data.free();

    if (length > 0)
    {
        data.malloc ((size_t) length);

        if (data == nullptr)
            return UpdateResult::readError;
    }

    // Large reads: the whole file in a few system calls.
    for (juce::int64 got = 0; got < length;)
    {
        const auto n = stream.read (data.get() + got, (int) juce::jmin ((juce::int64) (1 << 24), length - got));

        // A file that shrank or failed under us is not the image announced.
        if (n <= 0)
            return UpdateResult::readError;

        got += n;
    }

    size = length;
    changedMeanwhile = ! stream.isUnchangedSinceOpened();

    // A file system gives a write the time of its start, and only to its
    // clock's tick (up to 2 s on some): a write under way during the read, or
    // finished within the tick, leaves no later time to tell by. A file
    // written so lately is read once more, a moment later, and must be the same.
    const auto quietMs = juce::Time::currentTimeMillis() - stream.lastWrittenMs();

    if (! changedMeanwhile && quietMs < settleMs)
    {
        if (auto stopped = waitUntil (juce::Time::getMillisecondCounterHiRes() + 20.0))
            return stopped;

        changedMeanwhile = ! readsTheSameAgain (stream) || ! stream.isUnchangedSinceOpened();
    }

    return {};
}

// Called with the lock held: whether the stream, read again from its start,
// holds exactly the bytes in `data`.
bool FirmwareImage::readsTheSameAgain (juce::InputStream& stream) const
{
    if (! stream.setPosition (0))
        return false;

    juce::HeapBlock<juce::uint8> chunk (1 << 20);

    for (juce::int64 at = 0; at < size;)
    {
        const auto n = stream.read (chunk.get(), (int) juce::jmin ((juce::int64) (1 << 20), size - at));

        if (n <= 0 || std::memcmp (chunk.get(), data.get() + at, (size_t) n) != 0)
            return false;

        at += n;
    }

    return true;
}

// Waits on the update's worker, which may be asked to stop meanwhile.
std::optional<UpdateResult> FirmwareImage::waitUntil (double deadlineMs)
{
    while (juce::Time::getMillisecondCounterHiRes() < deadlineMs)
    {
        if (juce::Thread::currentThreadShouldExit())
            return UpdateResult::stopped;

        juce::Thread::sleep (juce::jlimit (1, 50, (int) (deadlineMs - juce::Time::getMillisecondCounterHiRes())));
    }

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
