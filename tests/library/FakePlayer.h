#pragma once

#include "library/LibraryModel.h"
#include "ui/library/LibraryPanel.h"

#include <memory>

/** Stands in for the backing-track player behind the library's hooks. */
struct FakePlayer
{
    bool loadSucceeds = true;
    double length = 0.0;
    double position = 0.0;
    juce::Array<juce::File> loaded;
    juce::Array<double> seeks;
    int toggles = 0;
    std::pair<double, double> loop{0.0, 0.0};

    std::unique_ptr<LibraryModel> makeLibrary (const juce::File& libraryFile)
    {
        return std::make_unique<LibraryModel> (
            [this] (const juce::File& f)
            {
                loaded.add (f);
                return loadSucceeds;
            },
            [this] { return position; }, [this] { return length; }, [this] (double s) { seeks.add (s); }, libraryFile);
    }

    /** The whole panel behind the same hooks, plus the play toggle and the loop. */
    std::unique_ptr<LibraryPanel> makePanel (const juce::File& libraryFile)
    {
        return std::make_unique<LibraryPanel> (
            [this] (const juce::File& f)
            {
                loaded.add (f);
                return loadSucceeds;
            },
            [this] { return position; }, [this] { return length; }, [this] (double s) { seeks.add (s); },
            [this] { ++toggles; }, [this] { return loop; }, libraryFile);
    }
};
