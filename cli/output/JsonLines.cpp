/*
 * Serialises a juce::var as JSON text and writes it as one line. `append` picks the form by the
 * value's type and calls itself for array items and property values, while strings and property
 * names go through appendString for quoting and escaping. All of them add to the one string that
 * toText owns.
 */
#include "cli/output/JsonLines.h"
#include "cli/output/Terminal.h"
#include "rules/PrintableText.h"

#include <cmath>
#include <cstdio>

namespace
{
void appendString (std::string& out, const juce::String& text)
{
    out += '"';

    for (auto c : text)
    {
        if (c == '"' || c == '\\')
        {
            out += '\\';
            out += (char) c;
            continue;
        }

        // Not a Unicode scalar value: nothing UTF-8 can carry.
        if ((c >= 0xd800 && c <= 0xdfff) || c > 0x10ffff)
            c = 0xfffd;

        if (! PrintableText::isHidden (c))
        {
            // Four bytes hold any scalar value in UTF-8. No terminator is written, so the length
            // is how far the pointer moved.
            char bytes[4];
            juce::CharPointer_UTF8 utf8 (bytes);
            utf8.write (c);
            out.append (bytes, (size_t) (utf8.getAddress() - bytes));
            continue;
        }

        // RFC 8259's own escapes, else the UTF-16 code units.
        const char* shortForm = c == '\b' ? "\\b" : c == '\f' ? "\\f"
                                                : c == '\n'   ? "\\n"
                                                : c == '\r'   ? "\\r"
                                                : c == '\t'   ? "\\t"
                                                              : nullptr;

        if (shortForm != nullptr)
        {
            out += shortForm;
            continue;
        }

        auto escape = [&out] (juce::juce_wchar unit) {
            // Needs seven bytes: backslash, u, four digits and the terminator. Units must
            // therefore stay within 0xffff, which the split below ensures.
            char hex[8];
            std::snprintf (hex, sizeof (hex), "\\u%04x", (unsigned int) unit);
            out += hex;
        };

        if (c >= 0x10000)
        {
            escape (0xd800 + ((c - 0x10000) >> 10));
            escape (0xdc00 + ((c - 0x10000) & 0x3ff));
        }
        else
        {
            escape (c);
        }
    }

    out += '"';
}

void append (std::string& out, const juce::var& value)
{
    if (value.isString())
    {
        appendString (out, value.toString());
    }
    else if (value.isBool())
    {
        out += static_cast<bool> (value) ? "true" : "false";
    }
    else if (value.isVoid() || value.isUndefined())
    {
        out += "null";
    }
    else if (value.isInt() || value.isInt64())
    {
        out += std::to_string (static_cast<juce::int64> (value));
    }
    else if (value.isDouble())
    {
        // JSON has no NaN or infinity, so these become null and the line stays parseable.
        out += std::isfinite (static_cast<double> (value)) ? value.toString().toStdString() : std::string ("null");
    }
    else if (const auto* array = value.getArray())
    {
        out += '[';

        for (int i = 0; i < array->size(); ++i)
        {
            if (i > 0)
                out += ", ";

            append (out, array->getReference (i));
        }

        out += ']';
    }
    else if (auto* object = value.getDynamicObject())
    {
        out += '{';
        bool first = true;

        for (auto& property : object->getProperties())
        {
            if (! std::exchange (first, false))
                out += ", ";

            appendString (out, property.name.toString());
            out += ": ";
            append (out, property.value);
        }

        out += '}';
    }
    else
    {
        // Kinds of var with no JSON form, such as binary data, still yield a value, so a property
        // name is never left without one.
        out += "null";
    }
}
} // namespace

juce::var JsonLines::object (std::initializer_list<std::pair<const char*, juce::var>> properties)
{
    // The returned var takes shared ownership of the object, so nobody deletes it by hand. A name
    // given twice keeps its later value.
    auto* o = new juce::DynamicObject();

    for (auto& p : properties)
        o->setProperty (p.first, p.second);

    return juce::var (o);
}

std::string JsonLines::toText (const juce::var& value)
{
    std::string out;
    append (out, value);
    return out;
}

void JsonLines::print (const juce::var& value)
{
    // The newline goes out in the same write as the object, not as a second call that other output
    // could come between.
    Terminal::write (toText (value) + "\n");
}
