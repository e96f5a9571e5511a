#include "cli/output/JsonLines.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

// Whatever a name or a description holds, a JSON line is JSON (RFC 8259, as
// a strict parser reads it) and reads back as the text it was given; a
// character that is not a Unicode scalar value comes back as U+FFFD.
TEST (JsonLines, AnyTextIsValidJsonThatReadsBack)
{
    juce::Random random (33);

    for (int round = 0; round < 2000; ++round)
    {
        juce::String text, expected;
        const int length = random.nextInt (40);

        for (int i = 0; i < length; ++i)
        {
            // Controls, ASCII, the format characters, surrogates, the astral planes and beyond.
            const juce::juce_wchar pools[][2] = { { 0, 0x20 }, { 0x20, 0x7f }, { 0x7f, 0xa0 }, { 0x2000, 0x2070 }, { 0xd800, 0xe000 }, { 0xfff0, 0x10000 }, { 0x10000, 0x110000 }, { 0xe0000, 0xe0080 }, { 0x110000, 0x110010 } };
            const auto& pool = pools[random.nextInt ((int) std::size (pools))];
            const auto c = (juce::juce_wchar) (pool[0] + (juce::juce_wchar) random.nextInt ((int) (pool[1] - pool[0])));

            if (c == 0)
                continue; // a juce::String ends there

            text += c;
            expected += (c >= 0xd800 && c <= 0xdfff) || c > 0x10ffff ? (juce::juce_wchar) 0xfffd : c;
        }

        const auto line = JsonLines::toText (JsonLines::object ({ { "name", text }, { "list", juce::Array<juce::var> { text, 1.5, juce::var() } } }));
        ASSERT_EQ (line.find_first_of ("\n\r"), std::string::npos) << "one line";

        nlohmann::json json;
        ASSERT_NO_THROW (json = nlohmann::json::parse (line)) << line;
        EXPECT_EQ (json["name"].get<std::string>(), expected.toStdString()) << line;
        EXPECT_EQ (json["list"][0].get<std::string>(), expected.toStdString());
        EXPECT_EQ (json["list"][1].get<double>(), 1.5);
        EXPECT_TRUE (json["list"][2].is_null());
    }
}

// The lines keep the form scripts read today, and what JSON cannot hold is null.
TEST (JsonLines, KeepsItsFormAndHasNoValueJsonCannotHold)
{
    EXPECT_EQ (JsonLines::toText (JsonLines::object ({ { "event", "status" }, { "found", true }, { "bytes", (juce::int64) 5000000000 }, { "progress", 0.25 } })),
               "{\"event\": \"status\", \"found\": true, \"bytes\": 5000000000, \"progress\": 0.25}");
    EXPECT_EQ (JsonLines::toText (JsonLines::object ({ { "a", std::numeric_limits<double>::infinity() }, { "b", std::nan ("") } })), "{\"a\": null, \"b\": null}");
    EXPECT_EQ (JsonLines::toText (juce::String (juce::CharPointer_UTF8 ("bell\a tab\t \"q\" \\ \xe2\x80\xae"))), "\"bell\\u0007 tab\\t \\\"q\\\" \\\\ \\u202e\"");
}
