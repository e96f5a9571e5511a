#include "midi/MidiStreamAssembler.h"

namespace
{
// Length of a message with this status byte, status included; 0 for undefined ones.
int lengthOf (juce::uint8 status)
{
    if (status < 0xf0)
        return (status & 0xe0) == 0xc0 ? 2 : 3; // program change and channel pressure carry one data byte

    switch (status)
    {
        case 0xf1: return 2; // MTC quarter frame
        case 0xf2: return 3; // song position
        case 0xf3: return 2; // song select
        case 0xf6: return 1; // tune request
        default: return 0;
    }
}
} // namespace

MidiStreamAssembler::MidiStreamAssembler (Delivery deliveryToUse)
    : delivery (std::move (deliveryToUse))
{
    jassert (delivery != nullptr);
}

void MidiStreamAssembler::reset()
{
    inSysEx = sysExTooLong = false;
    sysex.clear();
    filled = needed = 0;
    runningStatus = 0;
}

void MidiStreamAssembler::feed (const juce::uint8* bytes, size_t count)
{
    for (size_t i = 0; i < count; ++i)
    {
        const auto b = bytes[i];

        if (b >= 0xf8)
            deliver (&b, 1); // real-time: alone, wherever it falls
        else if (b & 0x80)
            handleStatus (b);
        else
            handleData (b);
    }
}

void MidiStreamAssembler::handleStatus (juce::uint8 status)
{
    if (status == 0xf7)
    {
        if (inSysEx && ! sysExTooLong)
        {
            sysex.push_back (0xf7);
            deliver (sysex.data(), sysex.size());
        }

        inSysEx = sysExTooLong = false;
        sysex.clear();
        return;
    }

    // Any other status byte ends an unfinished SysEx or message, which is dropped.
    inSysEx = sysExTooLong = false;
    sysex.clear();
    filled = needed = 0;

    if (status == 0xf0)
    {
        inSysEx = true;
        sysex.push_back (0xf0);
        runningStatus = 0;
        return;
    }

    runningStatus = status < 0xf0 ? status : 0;
    needed = lengthOf (status);

    if (needed == 0)
        return;

    message[0] = status;
    filled = 1;

    if (filled == needed)
    {
        deliver (message, 1);
        filled = needed = 0;
    }
}

void MidiStreamAssembler::handleData (juce::uint8 data)
{
    if (inSysEx)
    {
        if (sysex.size() >= maxSysExSize)
            sysExTooLong = true;
        else if (! sysExTooLong)
            sysex.push_back (data);

        return;
    }

    if (filled == 0)
    {
        if (runningStatus == 0)
            return; // nothing to belong to

        message[0] = runningStatus;
        needed = lengthOf (runningStatus);
        filled = 1;
    }

    message[filled++] = data;

    if (filled == needed)
    {
        deliver (message, (size_t) needed);
        filled = needed = 0;
    }
}

void MidiStreamAssembler::deliver (const juce::uint8* bytes, size_t size)
{
    delivery (juce::MidiMessage (bytes, (int) size));
}
