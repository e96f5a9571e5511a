// Feeds byte streams to the raw MIDI stream assembler and prints what it
// delivers, for the differential check against an independent parser.
// Input: one piece of a stream per line, as hexadecimal digits; an empty line
// ends a stream. Output: one message per line, as hexadecimal digits; "--"
// after each stream.
#include "midi/MidiStreamAssembler.h"

#include <iostream>
#include <string>

int main()
{
    std::string output;
    MidiStreamAssembler assembler ([&output] (const juce::MidiMessage& m) {
        output += juce::String::toHexString (m.getRawData(), m.getRawDataSize(), 0).toStdString() + "\n";
    });

    std::string line;

    while (std::getline (std::cin, line))
    {
        if (line.empty())
        {
            std::cout << output << "--\n";
            output.clear();
            assembler.reset();
            continue;
        }

        juce::MemoryBlock piece;
        piece.loadFromHexString (line);
        assembler.feed (static_cast<const juce::uint8*> (piece.getData()), piece.getSize());
    }

    std::cout << std::flush;
    return 0;
}
