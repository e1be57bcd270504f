#pragma once

#include "render/RenderOptions.h"

#include <juce_core/juce_core.h>

/** Reads the command line (without the program name). Returns an error text, empty
    when the options are complete and valid. */
juce::String parseRenderOptions (const juce::StringArray& args, RenderOptions& options);

/** The usage text, one flag a line. */
juce::String renderUsage();
