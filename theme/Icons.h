#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace studio
{
/** Paints the named pictogram into the box in one colour.

    Every icon is designed in a 12 x 12 space and scaled to the box (boxes are
    square in every use). Names are lower case and compared exactly: "play",
    "stop", "file", "folder", "sound", "mix", "options", "fx", "kit", "cymbal",
    "preset", "loop", "prev", "next", "star", "search", "refresh", "midi".
    The alternate flag matters only for "play", which then draws the pause bars.
    An unknown name or an empty box draws nothing and leaves the graphics
    context as it was. */
void drawIcon (juce::Graphics& g, const juce::String& name, juce::Rectangle<float> box, juce::Colour colour,
               bool alternate = false);

/** True for the names drawIcon knows. */
bool isIconName (const juce::String& name);

/** The icon's filled outline in the 12 x 12 design space (strokes already
    turned into outlines), or nullptr for an unknown name. Built once and kept
    for the life of the program. */
const juce::Path* iconShape (const juce::String& name, bool alternate = false);
} // namespace studio
