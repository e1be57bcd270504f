#include "app/RepaintFallback.h"

#include <gtest/gtest.h>

// Quarter seconds of blanks counted: the timer repaints only after half a second of a
// showing window without one, and stops at the first blank.
TEST (RepaintFallback, RepaintsOnlyWhileNoBlankArrivesAtAShowingWindow)
{
    struct Step
    {
        int blanks;
        bool showing, repaints;
    };
    const Step steps[] = {
        { 15, true, false }, // blanks as a display gives them
        { 0, true, false },  // one quiet quarter: a busy moment
        { 0, false, false }, // hidden: no blank is owed
        { 0, true, false },
        { 0, true, true },   // half a second showing, no blank: Wine
        { 0, false, true },  // hidden meanwhile: nothing changes
        { 0, true, true },
        { 1, true, false },  // blanks again
        { 0, true, false },
    };
    RepaintFallback::Watch watch;
    int i = 0;
    for (const auto& s : steps)
    {
        EXPECT_EQ (watch.tick (s.blanks, s.showing), s.repaints) << "step " << i;
        ++i;
    }
}
