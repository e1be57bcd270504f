#pragma once

#include <juce_core/juce_core.h>

/** "visual-v81.txt": which kit view is shown, as the single word "reference-kit" or
    "classic" without a line end. Message thread only. */
struct ViewModeSettings
{
    /** True unless the file's trimmed text is exactly "classic" (so a missing or empty file
        asks for the reference-kit view). The caller still needs the reference picture. */
    static bool readPrefersReferenceView (const juce::File& file);

    /** Replaces the file with the word for the view now shown. Returns whether it was written. */
    static bool saveViewMode (const juce::File& file, bool referenceViewShown);
};
