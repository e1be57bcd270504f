#pragma once

#include <juce_graphics/juce_graphics.h>

#include <ostream>

namespace juce
{
/** Readable rectangles in test failure messages. */
inline void PrintTo (const Rectangle<int>& r, std::ostream* os)
{
    *os << r.toString ();
}
} // namespace juce
