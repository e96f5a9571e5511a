// The update procedure: the checks before anything is sent, the header phase
// with the erase wait, and the data phase. It runs on the update worker
// (DUFUpdate.cpp) and reports every step as an UpdateReport.
#include "dfu/MIDI_DFU.h"
#include "rules/Clock.h"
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

using Clock::nowMs;

} // namespace

/** One run of the procedure: what it has opened and how far it has come. Each
    phase returns the result that ends the update, or nothing to go on.
*/
class MIDI_DFU::UpdateRun
{
public:
    UpdateRun (MIDI_DFU& e, int address, FirmwareImage& i)
        : engine (e)
        , start (address)
        , image (i)
        , file (i.getFile())
        , inspected (i.getInspected())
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
        Then the image is read whole (once for every unit and attempt that
        shares it) and sent from memory.
    */
    Outcome checksBeforeSending()
    {
        // A copy read by an earlier attempt or another unit is what is sent,
        // whatever the file is now; otherwise the file is looked at first.
        if (! image.hasBeenRead())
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
        }

        if (engine.detectTargetDevice (updateHandshakeTimeoutMs) != 0)
        {
            if (stopRequested())
                return UpdateResult::stopped;

            engine.showProgress (0.0);
            return UpdateResult::noDevice;
        }

        // The file is read whole now, or was by another unit or attempt: the
        // address and every byte sent come from this one copy, which must
        // still hold the image the host inspected and took the address from
        // (and, with a required checksum, have that SHA-256).
        if (auto failed = image.load())
            return failed;

        data = image.getData();
        size = image.getSize();

        // Again with the copy's length: the file may have grown meanwhile.
        if (auto refused = refusalForItsSize (size))
            return refused;

        // A stop asked for during the handshake: the device must not start erasing.
        if (stopRequested())
            return UpdateResult::stopped;

        return {};
    }

    /** A length or an address the 28-bit fields cannot carry would be cut on
        the wire and the image written somewhere else.
    */
    Outcome refusalForItsSize (juce::int64 sizeInBytes) const
    {
        if (! StartAddress::fitsTheLengthField (sizeInBytes))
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

        while (bytesSent < size)
        {
            const int n = (int) juce::jmin ((juce::int64) chunkSize, size - bytesSent);

            if (auto failed = sendChunk (data + bytesSent, n))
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
    FirmwareImage& image;
    const juce::File& file;
    const std::optional<FirmwareFileInfo>& inspected;

    const juce::uint8* data = nullptr; // the image's bytes, read whole before the block header
    juce::int64 size = 0;
    juce::int64 bytesSent = 0;  // image bytes acknowledged
    int nackCount = 0;          // refusals over the header and every data message together
    double eraseShare = 0.0;    // the part of the progress bar the erase wait took
    bool reportPending = false; // an acknowledgement not reported yet
    bool inHeaderPhase = false;
    bool deviceWentAway = false;
};

void MIDI_DFU::updateFirmware (int address, FirmwareImage& image)
{
    UpdateRun (*this, address, image).run();
}
