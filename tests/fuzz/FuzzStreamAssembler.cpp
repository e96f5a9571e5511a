// libFuzzer target: the raw MIDI stream assembler on arbitrary byte streams,
// fed in pieces. Every message it delivers must be well formed.
#include "midi/MidiStreamAssembler.h"

namespace
{
int expectedLength (juce::uint8 status)
{
    if (status < 0xf0)
        return (status & 0xe0) == 0xc0 ? 2 : 3;

    switch (status)
    {
        case 0xf1:
        case 0xf3: return 2;
        case 0xf2: return 3;
        case 0xf6: return 1;
        default: return -1;
    }
}

void check (const juce::MidiMessage& m)
{
    const auto* d = m.getRawData();
    const int n = m.getRawDataSize();

    if (n < 1 || d[0] < 0x80)
        __builtin_trap();

    if (d[0] >= 0xf8)
    {
        if (n != 1)
            __builtin_trap();

        return;
    }

    if (d[0] == 0xf0)
    {
        if (n < 2 || d[n - 1] != 0xf7 || (size_t) n > MidiStreamAssembler::maxSysExSize + 1)
            __builtin_trap();

        for (int i = 1; i < n - 1; ++i)
            if (d[i] >= 0x80)
                __builtin_trap();

        return;
    }

    if (expectedLength (d[0]) != n)
        __builtin_trap();

    for (int i = 1; i < n; ++i)
        if (d[i] >= 0x80)
            __builtin_trap();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;

    MidiStreamAssembler assembler (check);

    // The first byte sets where the stream is split, as reads from a port split it.
    const size_t piece = 1 + data[0] % 17;

    for (size_t at = 1; at < size; at += piece)
        assembler.feed (data + at, std::min (piece, size - at));

    return 0;
}
