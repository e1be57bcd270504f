// The play page's song library panel: creating it with the player hooks, placing it,
// showing and hiding it.

#include "ui/Monitor.h"

void Monitor::LibraryDeleter::operator() (MusicLibrary* panel) const noexcept
{
    // No panel is created yet.
    jassert (panel == nullptr);
    juce::ignoreUnused (panel);
}

void Monitor::createLibrary() {}

void Monitor::placeLibrary (juce::Rectangle<int>) {}

void Monitor::showLibrary (bool) {}
