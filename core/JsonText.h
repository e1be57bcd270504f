#pragma once

#include <juce_core/juce_core.h>

/** JSON text in the framework's multi-line layout (two-space indent, CR LF line ends),
    but with numbers that honour a limit of decimal places: the framework's writer ignores
    its own limit and prints a float widened to double with all its digits. */
namespace settings
{
/** A finite double with at most maximumDecimalPlaces decimals, trailing zeros dropped;
    whole numbers keep ".0". Not-a-number and infinities give "null", as in the framework. */
juce::String formatJsonNumber (double value, int maximumDecimalPlaces = 15);

/** The whole value as JSON text. Objects must be juce::DynamicObjects. */
juce::String toJsonText (const juce::var& value, int maximumDecimalPlaces = 15);
} // namespace settings
