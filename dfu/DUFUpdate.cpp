#include "dfu/MIDI_DFU.h"
#include "rules/FirmwareFileInfo.h"
#include "rules/StartAddress.h"

MIDI_DFU::DUFUpdate::DUFUpdate (MIDI_DFU& ownerToUse, int address, juce::File file, std::optional<FirmwareFileInfo> inspection)
    : juce::Thread ("DUFUpdate"), owner (ownerToUse), startAddress (address), firmwareFile (std::move (file)),
      inspected (std::move (inspection))
{
}

MIDI_DFU::DUFUpdate::~DUFUpdate()
{
    waitForThreadToExit (2000);
}

//==============================================================================
namespace
{
/** The pieces of one update's status lines: a base text, an address part and
    the seconds since the update began.
*/
struct StatusLine
{
    const std::atomic<int>& elapsedTicks;

    juce::String withAddress (const juce::String& base, juce::uint32 address) const
    {
        return TRANS (base) + "  Address:0x" + juce::String::formatted ("%x", address) + timePart();
    }

    // The header phase's refusal and abort lines print the address with "%#x".
    juce::String withHashAddress (const juce::String& base, juce::uint32 address) const
    {
        return TRANS (base) + "  Address:" + juce::String::formatted ("%#x", address) + timePart();
    }

    juce::String timePart() const
    {
        return "  TimeCnt:" + juce::String::formatted ("%d", elapsedTicks.load() / 10) + "s";
    }
};

// Word address arithmetic wraps like the device's 32-bit registers, never overflowing an int.
juce::uint32 wordAddress (int startAddress, juce::int64 bytesSent)
{
    return (juce::uint32) startAddress + (juce::uint32) (bytesSent / 2);
}

bool stopRequested()
{
    return juce::Thread::currentThreadShouldExit();
}

// Reads exactly `wanted` bytes, or reports a failure.
bool readChunk (juce::FileInputStream& stream, juce::uint8* buffer, int wanted)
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

void MIDI_DFU::DUFUpdate::run()
{
    if (! threadShouldExit())
    {
        owner.updateFirmware (startAddress, firmwareFile, inspected);
    }
    else
    {
        // Asked to stop before it began: nothing was sent.
        owner.elapsedTicks = 0;
        owner.lastUpdateResult = UpdateResult::stopped;
        owner.showStatus (StatusLine { owner.elapsedTicks }.withAddress ("Update Fail,stopped!", (juce::uint32) startAddress));
    }

    owner.awaitedReply = AwaitedReply::none;
    owner.setUpdating (0);
}

void MIDI_DFU::updateFirmware (int address, const juce::File& file, const std::optional<FirmwareFileInfo>& inspected)
{
    // How often the header phase looks at the reply and the clocks while it waits.
    constexpr int headerPollMs = 10;

    waitTicks = 0;
    elapsedTicks = 0;
    double eraseShare = 0.0;
    int lastShown = 0;
    int nackCount = 0;
    juce::int64 bytesSent = 0;
    const StatusLine line { elapsedTicks };
    const int start = address;

    auto finish = [this] (UpdateResult result, const juce::String& text)
    {
        lastUpdateResult = result;
        showStatus (text);
    };

    auto stopped = [&] (juce::uint32 at)
    {
        finish (UpdateResult::stopped, line.withAddress ("Update Fail,stopped!", at));
    };

    auto changed = [&]
    {
        finish (UpdateResult::fileChanged, line.withAddress ("Update Fail,file changed!", (juce::uint32) start));
    };

    auto deviceGone = [&] (juce::uint32 at)
    {
        // Still a time-out to the protocol; a host can tell why from deviceWentAway.
        deviceWentAway = true;
        finish (UpdateResult::timeOut, line.withAddress ("Update Fail,time out!", at));
    };

    lastUpdateResult = UpdateResult::notRun;
    deviceWentAway = false;

    // Only a regular file has a length known before it is read: a pipe or a
    // device would be announced with a length it does not have. It is looked
    // at without opening it, so a FIFO never blocks, and refused before
    // anything is sent.
    const bool regular = FirmwareFileInfo::isRegularFile (file);

    if (file.exists() && ! regular)
        return finish (UpdateResult::readError, line.withAddress ("Update Fail,read error!", (juce::uint32) start));

    // A length or an address the 28-bit fields cannot carry would be cut on the
    // wire and the image written somewhere else. Looked at before anything is
    // sent, and again once the file is open (it may have grown meanwhile).
    auto refusedForItsSize = [&] (juce::int64 size)
    {
        // The size is a 32-bit count, and the length field carries 28 bits.
        if (size < 0 || size > std::numeric_limits<int>::max() || (size + 1) / 2 >= (juce::int64) StartAddress::addressSpaceWords)
            finish (UpdateResult::fileTooLarge, line.withAddress ("Update Fail,file too large!", (juce::uint32) start));
        else if (! StartAddress::isAddressable ((juce::uint32) start, size))
            finish (UpdateResult::addressOutOfRange, line.withAddress ("Update Fail,address out of range!", (juce::uint32) start));
        else
            return false;

        return true;
    };

    // A file rebuilt since the host inspected it is refused before the
    // handshake when its length already tells; the stream is looked at below.
    if (inspected.has_value() && regular && file.getSize() != inspected->size)
        return changed();

    if (refusedForItsSize (regular ? file.getSize() : 0))
        return;

    if (detectTargetDevice (updateHandshakeTimeoutMs) != 0)
    {
        if (stopRequested())
            return stopped ((juce::uint32) start);

        showProgress (0.0);
        finish (UpdateResult::noDevice, noTargetDeviceText());
        showTargetDevice (noTargetDeviceText());
        return;
    }

    if (file == juce::File() || ! file.exists())
        return finish (UpdateResult::fileMissing, TRANS ("File is not exists"));

    // Looked at again: the path may name something else by now.
    if (! FirmwareFileInfo::isRegularFile (file))
        return finish (UpdateResult::readError, line.withAddress ("Update Fail,read error!", (juce::uint32) start));

    juce::FileInputStream stream (file);

    if (stream.failedToOpen())
        return finish (UpdateResult::readError, line.withAddress ("Update Fail,read error!", (juce::uint32) start));

    const juce::int64 size = stream.getTotalLength();
    const juce::int64 lengthInWords = (size + 1) / 2;

    // The address and the bytes sent come from this one open stream: it must
    // still hold the image the host inspected and took the address from.
    if (inspected.has_value())
    {
        if (! FirmwareFileInfo::inspect (stream, size).describesSameImageAs (*inspected))
            return changed();

        if (! stream.setPosition (0))
            return finish (UpdateResult::readError, line.withAddress ("Update Fail,read error!", (juce::uint32) start));
    }

    if (refusedForItsSize (size))
        return;

    const int eraseLimit = (int) (size / 65536 + 1) * 20;

    // A stop asked for during the handshake: the device must not start erasing.
    if (stopRequested())
        return stopped ((juce::uint32) start);

    showStatus (line.withAddress ("Wait Flash Erase...", (juce::uint32) start));

    // Header phase: announce the image and wait while the device erases.
    double nextPresenceCheck = juce::Time::getMillisecondCounterHiRes() + presenceCheckMs;

    for (;;)
    {
        if (stopRequested())
            return stopped ((juce::uint32) start);

        expectReply (AwaitedReply::deviceReply);
        waitTicks = 0;
        sendDfuMessage (nullptr, start, (int) lengthInWords, blockHeader);

        bool resend = false;

        while (! resend)
        {
            const int state = replyState.load (std::memory_order_acquire);

            if (state == replyAck)
                break;

            if (state == replyNack)
            {
                if (nackCount == maxResends)
                    return finish (UpdateResult::refused, line.withHashAddress ("Update Fail,Nack!", (juce::uint32) start));

                ++nackCount;
                resend = true;
                continue;
            }

            if (state == replyOther)
                return finish (UpdateResult::aborted, line.withHashAddress ("Update Fail,Abort!", (juce::uint32) start));

            if (waitTicks > eraseLimit)
                return finish (UpdateResult::timeOut, line.withAddress ("Update Fail,time out!", (juce::uint32) start));

            const int elapsed = elapsedTicks;

            if (elapsed / 10 != lastShown / 10)
            {
                lastShown = elapsed;
                showStatus (line.withAddress ("Wait Flash Erase...", (juce::uint32) start));
                eraseShare = juce::jmin (1.0, (double) elapsed / eraseLimit);
                showProgress (eraseShare);
            }

            if (stopRequested())
                return stopped ((juce::uint32) start);

            if (const double now = juce::Time::getMillisecondCounterHiRes(); now >= nextPresenceCheck)
            {
                if (! openPortsStillListed())
                    return deviceGone ((juce::uint32) start);

                nextPresenceCheck = now + presenceCheckMs;
            }

            // Wakes at once on a reply; otherwise looks again shortly.
            replyEvent.wait (headerPollMs);
        }

        if (! resend)
            break;
    }

    // Data phase: one acknowledged message per chunk. The report of an
    // acknowledgement (status line, progress) follows the next message onto
    // the wire rather than holding it back: a window's notification waits for
    // the message thread, and the device works on the next chunk meanwhile.
    // Every line is still reported, in the same order.
    const juce::String writeBase ("File Write Start...");
    juce::uint8 chunk[chunkSize];
    bool reportPending = false;

    auto reportAcknowledged = [&]
    {
        if (! std::exchange (reportPending, false))
            return;

        showStatus (line.withAddress (writeBase, wordAddress (start, bytesSent)));
        showBytesWritten (bytesSent, size);
        showProgress (eraseShare + (double) bytesSent * (1.0 - eraseShare) / (double) size);
    };

    auto failAt = [&] (UpdateResult result, const char* base)
    {
        reportAcknowledged();
        finish (result, line.withAddress (base, wordAddress (start, bytesSent)));
    };

    if (size > 0)
        showProgress (eraseShare);

    while (bytesSent < size)
    {
        const int n = (int) juce::jmin ((juce::int64) chunkSize, size - bytesSent);

        // A file that shrank or failed under us must not end as a success.
        if (! readChunk (stream, chunk, n))
            return failAt (UpdateResult::readError, "Update Fail,read error!");

        const auto chunkAddress = wordAddress (start, bytesSent + 1);

        for (;;)
        {
            expectReply (AwaitedReply::deviceReply);

            // Looked at after the reset, which clears the wake-up a stop request sends.
            if (stopRequested())
                return failAt (UpdateResult::stopped, "Update Fail,stopped!");

            // The reply time-out runs from the send, whatever the report of the
            // previous acknowledgement costs (a window's waits for its message thread).
            const double sentAtMs = juce::Time::getMillisecondCounterHiRes();
            sendDfuMessage (chunk, (int) chunkAddress, n, blockData);
            reportAcknowledged();

            const auto outcome = awaitDeviceReply (sentAtMs, dataReplyTimeoutMs);

            if (outcome == WaitOutcome::stopped || stopRequested())
                return failAt (UpdateResult::stopped, "Update Fail,stopped!");

            if (outcome == WaitOutcome::deviceGone)
            {
                reportAcknowledged();
                return deviceGone (wordAddress (start, bytesSent));
            }

            if (outcome == WaitOutcome::timeOut)
                return failAt (UpdateResult::timeOut, "Update Fail,time out!");

            const int state = replyState.load (std::memory_order_acquire);

            if (state == replyNack)
            {
                if (nackCount == maxResends)
                    return failAt (UpdateResult::refused, "Update Fail,Nack!");

                ++nackCount;
                continue;
            }

            if (state == replyOther)
                return failAt (UpdateResult::aborted, "Update Fail,Abort!");

            if (state != replyAck)
                return failAt (UpdateResult::timeOut, "Update Fail,time out!");

            break;
        }

        bytesSent += n;
        reportPending = true;
    }

    reportAcknowledged();
    showProgress (1.0);
    finish (UpdateResult::success, line.withAddress ("Update Sucess!", wordAddress (start, bytesSent)));
}
