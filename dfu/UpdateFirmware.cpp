// The update procedure: the checks before anything is sent, the header phase
// with the erase wait, and the data phase. It runs on the update worker
// (DUFUpdate.cpp) and reports every step as an UpdateReport.
#include "dfu/MIDI_DFU.h"
#include "rules/ImageChecksum.h"
#include "rules/StartAddress.h"

namespace
{
// Word address arithmetic wraps like the device's 32-bit registers, never overflowing an int.
juce::uint32 wordAddress (int startAddress, juce::int64 bytesSent)
{
    return (juce::uint32) startAddress + (juce::uint32) (bytesSent / 2);
}

bool stopRequested()
{
    return juce::Thread::currentThreadShouldExit();
}

double nowMs()
{
    return juce::Time::getMillisecondCounterHiRes();
}

// Reads exactly `wanted` bytes, or reports a failure.
bool readChunk (juce::InputStream& stream, juce::uint8* buffer, int wanted)
{
    int got = 0;

    while (got < wanted)
    {
        const int n = stream.read (buffer + got, wanted - got);

        if (n <= 0)
            return false;

        got += n;
    }

    return true;
}
} // namespace

/** One run of the procedure: what it has opened and how far it has come. Each
    phase returns the result that ends the update, or nothing to go on.
*/
class MIDI_DFU::UpdateRun
{
public:
    UpdateRun (MIDI_DFU& e, int address, const juce::File& f, const std::optional<FirmwareFileInfo>& i)
        : engine (e)
        , start (address)
        , file (f)
        , inspected (i)
    {
    }

    void run()
    {
        engine.waitTicks = 0;
        engine.elapsedTicks = 0;
        engine.lastUpdateResult = UpdateResult::notRun;

        auto result = checksBeforeSending();

        if (! result)
            result = headerPhase();

        if (! result)
            result = dataPhase();

        finish (result.value_or (UpdateResult::success));
    }

private:
    using Outcome = std::optional<UpdateResult>;

    //==============================================================================
    /** The file, the address and the device, before the block header: a file
        or an address that cannot be written as asked is refused with nothing
        sent, and so is a file that is no longer what the host inspected.
    */
    Outcome checksBeforeSending()
    {
        // Only a regular file has a length known before it is read: a pipe or a
        // device would be announced with a length it does not have. It is looked
        // at without opening it, so a FIFO never blocks.
        const bool regular = FirmwareFileInfo::isRegularFile (file);

        if (file.exists() && ! regular)
            return UpdateResult::readError;

        // A file rebuilt since the host inspected it, when its length already tells.
        if (inspected.has_value() && regular && file.getSize() != inspected->size)
            return UpdateResult::fileChanged;

        if (auto refused = refusalForItsSize (regular ? file.getSize() : 0))
            return refused;

        if (engine.detectTargetDevice (updateHandshakeTimeoutMs) != 0)
        {
            if (stopRequested())
                return UpdateResult::stopped;

            engine.showProgress (0.0);
            return UpdateResult::noDevice;
        }

        if (file == juce::File() || ! file.exists())
            return UpdateResult::fileMissing;

        // Looked at again: the path may name something else by now.
        if (! FirmwareFileInfo::isRegularFile (file))
            return UpdateResult::readError;

        auto fileStream = std::make_unique<juce::FileInputStream> (file);

        if (fileStream->failedToOpen())
            return UpdateResult::readError;

        size = fileStream->getTotalLength();
        stream = std::move (fileStream);

        // The address and the bytes sent come from this one open stream: it must
        // still hold the image the host inspected and took the address from.
        if (inspected.has_value())
        {
            if (! FirmwareFileInfo::inspect (*stream, size).describesSameImageAs (*inspected))
                return UpdateResult::fileChanged;

            if (! stream->setPosition (0))
                return UpdateResult::readError;
        }

        // Again with the open stream's length: the file may have grown meanwhile.
        if (auto refused = refusalForItsSize (size))
            return refused;

        if (auto mismatch = checkRequiredChecksum())
            return mismatch;

        // A stop asked for during the handshake: the device must not start erasing.
        if (stopRequested())
            return UpdateResult::stopped;

        return {};
    }

    /** When the host requires a checksum, the image is read whole and sent
        from memory: the bytes written are the bytes whose SHA-256 was compared,
        whatever happens to the file meanwhile.
    */
    Outcome checkRequiredChecksum()
    {
        if (! inspected.has_value() || inspected->requiredSha256.isEmpty())
            return {};

        juce::MemoryBlock whole;

        if (stream->readIntoMemoryBlock (whole, size) != (size_t) size)
            return UpdateResult::readError;

        if (ImageChecksum::sha256Of (whole) != inspected->requiredSha256)
            return UpdateResult::checksumMismatch;

        stream = std::make_unique<juce::MemoryInputStream> (std::move (whole));
        return {};
    }

    /** A length or an address the 28-bit fields cannot carry would be cut on
        the wire and the image written somewhere else.
    */
    Outcome refusalForItsSize (juce::int64 sizeInBytes) const
    {
        // The size is a 32-bit count, and the length field carries 28 bits.
        if (sizeInBytes < 0 || sizeInBytes > std::numeric_limits<int>::max() || (sizeInBytes + 1) / 2 >= (juce::int64) StartAddress::addressSpaceWords)
            return UpdateResult::fileTooLarge;

        if (! StartAddress::isAddressable ((juce::uint32) start, sizeInBytes))
            return UpdateResult::addressOutOfRange;

        return {};
    }

    //==============================================================================
    /** Announces the image with the block header and waits while the device
        erases, sending the header again on a refusal.
    */
    Outcome headerPhase()
    {
        // How often the phase looks at the reply and the clocks while it waits.
        constexpr int headerPollMs = 10;

        inHeaderPhase = true;
        const int eraseLimit = (int) (size / 65536 + 1) * 20;
        int lastShown = 0;
        report (UpdateReport::Phase::erase);
        double nextPresenceCheck = nowMs() + presenceCheckMs;

        for (;;)
        {
            if (stopRequested())
                return UpdateResult::stopped;

            engine.expectReply (AwaitedReply::deviceReply);
            engine.waitTicks = 0;
            engine.sendDfuMessage (nullptr, start, (int) ((size + 1) / 2), blockHeader);

            for (;;)
            {
                const int state = engine.replyState.load (std::memory_order_acquire);

                if (state == replyAck)
                {
                    inHeaderPhase = false;
                    return {};
                }

                if (state == replyNack)
                {
                    if (nackCount == maxResends)
                        return UpdateResult::refused;

                    ++nackCount;
                    break; // the header goes again, and the erase-wait clock starts again
                }

                if (state == replyOther)
                    return UpdateResult::aborted;

                if (engine.waitTicks > eraseLimit)
                    return UpdateResult::timeOut;

                const int elapsed = engine.elapsedTicks;

                if (elapsed / 10 != lastShown / 10)
                {
                    lastShown = elapsed;
                    report (UpdateReport::Phase::erase);
                    eraseShare = juce::jmin (1.0, (double) elapsed / eraseLimit);
                    engine.showProgress (eraseShare);
                }

                if (stopRequested())
                    return UpdateResult::stopped;

                if (const double now = nowMs(); now >= nextPresenceCheck)
                {
                    if (! engine.openPortsStillListed())
                        return deviceGone();

                    nextPresenceCheck = now + presenceCheckMs;
                }

                // Wakes at once on a reply; otherwise looks again shortly.
                engine.replyEvent.wait (headerPollMs);
            }
        }
    }

    //==============================================================================
    /** One acknowledged data message per chunk of the image. The report of an
        acknowledgement (status line, progress) follows the next message onto
        the wire rather than holding it back: a window's notification waits for
        its message thread, and the device works on the next chunk meanwhile.
        Every step is still reported, in the same order.
    */
    Outcome dataPhase()
    {
        if (size > 0)
            engine.showProgress (eraseShare);

        juce::uint8 chunk[chunkSize];

        while (bytesSent < size)
        {
            const int n = (int) juce::jmin ((juce::int64) chunkSize, size - bytesSent);

            // A file that shrank or failed under us must not end as a success.
            if (! readChunk (*stream, chunk, n))
                return UpdateResult::readError;

            if (auto failed = sendChunk (chunk, n))
                return failed;

            bytesSent += n;
            reportPending = true;
        }

        reportAcknowledged();
        engine.showProgress (1.0);
        return {};
    }

    /** Sends one chunk until the device acknowledges it, again on a refusal. */
    Outcome sendChunk (const juce::uint8* chunk, int n)
    {
        const auto chunkAddress = wordAddress (start, bytesSent + 1);

        for (;;)
        {
            engine.expectReply (AwaitedReply::deviceReply);

            // Looked at after the reset, which clears the wake-up a stop request sends.
            if (stopRequested())
                return UpdateResult::stopped;

            // The reply time-out runs from the send, whatever the report of the
            // previous acknowledgement costs.
            const double sentAtMs = nowMs();
            engine.sendDfuMessage (chunk, (int) chunkAddress, n, blockData);
            reportAcknowledged();

            const auto outcome = engine.awaitDeviceReply (sentAtMs, dataReplyTimeoutMs);

            if (outcome == WaitOutcome::stopped || stopRequested())
                return UpdateResult::stopped;

            if (outcome == WaitOutcome::deviceGone)
                return deviceGone();

            if (outcome == WaitOutcome::timeOut)
                return UpdateResult::timeOut;

            const int state = engine.replyState.load (std::memory_order_acquire);

            if (state == replyNack)
            {
                if (nackCount == maxResends)
                    return UpdateResult::refused;

                ++nackCount;
                continue;
            }

            if (state == replyOther)
                return UpdateResult::aborted;

            if (state != replyAck)
                return UpdateResult::timeOut;

            return {};
        }
    }

    void reportAcknowledged()
    {
        if (! std::exchange (reportPending, false))
            return;

        report (UpdateReport::Phase::data);
        engine.showProgress (eraseShare + (double) bytesSent * (1.0 - eraseShare) / (double) size);
    }

    //==============================================================================
    // Still a time-out to the protocol; the report says why.
    UpdateResult deviceGone()
    {
        deviceWentAway = true;
        return UpdateResult::timeOut;
    }

    void finish (UpdateResult result)
    {
        reportAcknowledged();
        engine.lastUpdateResult = result;
        report (UpdateReport::Phase::finished, result);

        if (result == UpdateResult::noDevice)
            engine.showTargetDevice (noTargetDeviceText());
    }

    void report (UpdateReport::Phase phase, UpdateResult result = UpdateResult::notRun)
    {
        UpdateReport r;
        r.phase = phase;
        r.result = result;
        r.address = wordAddress (start, bytesSent);
        r.seconds = engine.elapsedTicks.load() / 10;
        r.bytesWritten = bytesSent;
        r.totalBytes = size;
        r.inHeaderPhase = inHeaderPhase;
        r.deviceWentAway = deviceWentAway;
        engine.report (r);
    }

    MIDI_DFU& engine;
    const int start;
    const juce::File file;
    const std::optional<FirmwareFileInfo>& inspected;

    std::unique_ptr<juce::InputStream> stream; // the file, or the bytes whose checksum was checked
    juce::int64 size = 0;
    juce::int64 bytesSent = 0;  // image bytes acknowledged
    int nackCount = 0;          // refusals over the header and every data message together
    double eraseShare = 0.0;    // the part of the progress bar the erase wait took
    bool reportPending = false; // an acknowledgement not reported yet
    bool inHeaderPhase = false;
    bool deviceWentAway = false;
};

void MIDI_DFU::updateFirmware (int address, const juce::File& file, const std::optional<FirmwareFileInfo>& inspected)
{
    UpdateRun (*this, address, file, inspected).run();
}
