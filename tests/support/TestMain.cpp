#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

// The framework must be initialised so that components, the look-and-feel,
// timers and the message manager work inside tests.
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
