#pragma once

#include "sim/DeviceSettings.h"
#include "sim/SimulatedFlash.h"

#include <juce_audio_basics/juce_audio_basics.h>

/** The device side of the update protocol, as a plain object with no threads,
    no locks and no clock: it recognises the identity request, checks every
    block header and data message byte by byte, stores what it accepts in its
    flash and builds the replies. SimulatedDevice guards it and adds timing,
    faults and a way to the host.
*/
class DeviceModel
{
public:
    explicit DeviceModel (const DeviceIdentity& identity);

    const DeviceIdentity& getIdentity() const { return identity; }

    static bool isIdentityRequest (const juce::uint8* data, int size);

    /** What a numbered message claims to be, for the record of one that is not checked. */
    static DeviceMessageKind claimedKind (const juce::uint8* data, int size);

    /** Checks one block header or data message and stores what it accepts.
        Fills the record's kind, address, length and, on a refusal, its reason;
        `erasedBytes` gets the length an accepted header erases. Returns the
        reply code: 0x05 accepted, 0x06 refused.
    */
    int checkAndStore (const juce::uint8* data, int size, ReceivedMessage& record, juce::uint64& erasedBytes);

    juce::MidiMessage identityReply() const;
    juce::MidiMessage deviceReply (int code) const;

    /** The six bytes that open every message and reply: identity bytes 0, 1, 2, 4, 5 and 6. */
    std::array<juce::uint8, 6> deviceHeader() const;

    const SimulatedFlash& getFlash() const { return flash; }

private:
    const DeviceIdentity identity;
    SimulatedFlash flash;

    // The block announced by the last accepted header.
    bool blockOpen = false;
    juce::uint32 blockEnd = 0, nextAddress = 0;
};
