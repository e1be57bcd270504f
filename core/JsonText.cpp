/*
 * Turns a juce::var tree into indented text by one recursive walk that appends to a single string.
 * Containers recurse with a deeper indent, doubles go through the number formatter, and the
 * remaining values are left to the framework. The decimal limit passes unchanged down the
 * recursion.
 */
#include "core/JsonText.h"

#include <cmath>

namespace settings
{
namespace
{
constexpr int indentSize = 2;
constexpr const char* lineEnd = "\r\n";

juce::String quoted (const juce::String& s)
{
    // The framework's escaping (the value is written alone and its quotes kept).
    return juce::JSON::toString (juce::var (s), true);
}

// The caller has already placed the indent of the first line, so indent serves only the closing
// bracket and, plus indentSize, the children.
void write (juce::String& out, const juce::var& v, int indent, int places)
{
    if (v.isArray())
    {
        const auto& array = *v.getArray();
        out << "[";

        // An empty array stays "[]", whereas an empty object still breaks between its braces.
        if (! array.isEmpty())
        {
            out << lineEnd;

            for (int i = 0; i < array.size(); ++i)
            {
                out << juce::String::repeatedString (" ", indent + indentSize);
                write (out, array.getReference (i), indent + indentSize, places);
                out << (i < array.size() - 1 ? "," : "") << lineEnd;
            }

            out << juce::String::repeatedString (" ", indent);
        }

        out << "]";
    }
    else if (auto* object = v.getDynamicObject())
    {
        const auto& properties = object->getProperties();
        out << "{" << lineEnd;

        for (int i = 0; i < properties.size(); ++i)
        {
            out << juce::String::repeatedString (" ", indent + indentSize) << quoted (properties.getName (i).toString())
                << ": ";
            write (out, properties.getValueAt (i), indent + indentSize, places);
            out << (i < properties.size() - 1 ? "," : "") << lineEnd;
        }

        out << juce::String::repeatedString (" ", indent) << "}";
    }
    else if (v.isDouble())
    {
        out << formatJsonNumber ((double) v, places);
    }
    else
    {
        // Strings, booleans, integers and null as the framework writes them.
        out << juce::JSON::toString (v, true);
    }
}
} // namespace

juce::String formatJsonNumber (double value, int maximumDecimalPlaces)
{
    if (! std::isfinite (value))
        return "null";

    // Below 1.0e15 the cast to int64 is exact; -0.0 also loses its sign here.
    if (value == std::floor (value) && std::abs (value) < 1.0e15)
        return juce::String ((juce::int64) value) + ".0";

    auto text = juce::String (value, juce::jlimit (1, 20, maximumDecimalPlaces));

    if (text.containsChar ('.'))
    {
        // With two places, 0.5 goes from "0.50" to "0.5", and 0.001 from "0.00" through "0." to
        // "0.0".
        text = text.trimCharactersAtEnd ("0");

        if (text.endsWithChar ('.'))
            text << "0";
    }

    // A small negative can round to zero: -0.001 with two places arrives here as "-0.0".
    return text == "-0.0" ? juce::String ("0.0") : text;
}

juce::String toJsonText (const juce::var& value, int maximumDecimalPlaces)
{
    juce::String out;
    write (out, value, 0, maximumDecimalPlaces);
    return out;
}
} // namespace settings
