/*
 * Works out what the simulated device does with a numbered message and how long that takes, and
 * builds stray traffic for the host to ignore. The answers come from the timing values and the
 * fault tables, which the setters replace as a whole. noiseBurst advances a counter, so successive
 * bursts differ in length.
 */
#include "sim/DeviceBehaviour.h"

namespace
{
juce::MidiMessage messageOf (std::initializer_list<int> bytes)
{
    juce::MemoryBlock block;

    for (int b : bytes)
    {
        const auto byte = (juce::uint8) b;
        block.append (&byte, 1);
    }

    return juce::MidiMessage (block.getData(), (int) block.getSize());
}
} // namespace

DeviceBehaviour::DeviceBehaviour (const DeviceSettings& settings)
    : latencyMs (settings.replyLatencyMs)
    , eraseMsPer64k (settings.eraseMsPer64k)
    , wireBytesPerSecond (settings.wireBytesPerSecond)
{
}

void DeviceBehaviour::setTiming (double replyLatencyMs, double erasePer64k, double wireRate)
{
    latencyMs = replyLatencyMs;
    eraseMsPer64k = erasePer64k;
    wireBytesPerSecond = wireRate;
}

DeviceBehaviour::Decision DeviceBehaviour::decide (int number) const
{
    // Messages are numbered from 1, so the default vanishAt of 0 matches none of them.
    if (number == faults.vanishAt)
        return { Action::vanish };

    if (faults.silent.count (number) > 0)
        return { Action::stayQuiet };

    if (faults.refuse.count (number) > 0)
        return { Action::refuse };

    if (auto abort = faults.abort.find (number); abort != faults.abort.end())
        return { Action::abort, abort->second };

    return { Action::check };
}

double DeviceBehaviour::replyDelayMs (int number, juce::uint64 erasedBytes) const
{
    // Rounds up to started 64 KiB pieces: 65536 bytes count as 1, 65537 as 2 and 0 as none, so a
    // message that erased nothing waits only for the latency and any lateness of its own.
    const auto started64k = (erasedBytes + 65535) / 65536;
    double delay = latencyMs + eraseMsPer64k * (double) started64k;

    if (auto late = faults.late.find (number); late != faults.late.end())
        delay += late->second;

    return delay;
}

double DeviceBehaviour::wireTimeMs (int numBytes) const
{
    // A rate of 0 means no wire time and must not reach the division; 18 bytes at 3000 bytes per
    // second take 6 ms.
    return wireBytesPerSecond > 0.0 ? 1000.0 * numBytes / wireBytesPerSecond : 0.0;
}

double DeviceBehaviour::identityFirstMs (int number) const
{
    const auto it = faults.identityFirst.find (number);
    // An entry of 0 ms still asks for an identity reply first, so a missing entry needs a negative
    // value.
    return it != faults.identityFirst.end() ? it->second : -1.0;
}

juce::Array<juce::MidiMessage> DeviceBehaviour::noiseBurst (const std::array<juce::uint8, 6>& h)
{
    const int garbageLength = 2 + (noiseCounter++ % 420);

    juce::Array<juce::MidiMessage> burst {
        juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100),
        juce::MidiMessage::midiClock(),
        messageOf ({ 0xfe }),
        messageOf ({ 0xf0, 0x43, 0x10, 0x4c, 0x00, 0x00, 0x7e, 0x00, 0xf7 }),

        // A device reply with one header byte wrong, and one of the wrong length.
        messageOf ({ 0xf0, h[0] ^ 0x01, h[1], h[2], h[3], h[4], h[5], 0x05, 0xf7 }),
        messageOf ({ 0xf0, h[0], h[1], h[2], h[3], h[4], h[5], 0x05, 0x05, 0xf7 }),

        // Identity replies of the wrong length or with the wrong device ID.
        messageOf ({ 0xf0, 0x7e, 0x7f, 0x06, 0x02, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0xf7 }),
        messageOf ({ 0xf0, 0x7e, 0x7f, 0x06, 0x02, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 0xf7 }),
        messageOf ({ 0xf0, 0x7e, 0x01, 0x06, 0x02, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 0xf7 }),

        // A SysEx cut short.
        messageOf ({ 0xf0, 0x7d, 0x01, 0x02 }),
    };

    // Garbage SysEx whose length changes from burst to burst.
    juce::MemoryBlock garbage ((size_t) garbageLength);
    auto* g = static_cast<juce::uint8*> (garbage.getData());
    // Seeded with the length, so garbage of a given length holds the same bytes each time.
    juce::Random random (garbageLength);
    g[0] = 0xf0;

    // Values below 0x80 keep the filling to data bytes; a status byte in the middle would break
    // the SysEx off early.
    for (int i = 1; i < garbageLength - 1; ++i)
        g[i] = (juce::uint8) random.nextInt (0x80);

    if (garbageLength > 2)
        g[1] = 0x7d; // non-commercial ID: neither a Universal message nor this device's header

    g[garbageLength - 1] = 0xf7;
    burst.add (juce::MidiMessage (g, garbageLength));
    return burst;
}
