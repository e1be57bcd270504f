#include "app/AppDataFolder.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

// The framework must be initialised so that components, the look-and-feel,
// timers and the message manager work inside tests.
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;

    // Whatever a test builds (the play page writes its settings when destroyed), the
    // user's own data folder is never touched; tests that need a folder of their own
    // set another one and restore this one.
    const auto dataFolder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                .getChildFile ("tiskalon-tests-" + juce::Uuid().toString());
    appdata::setAppDataFolderOverride (dataFolder);

    const int result = RUN_ALL_TESTS();
    dataFolder.deleteRecursively();
    return result;
}
