// The transport both pages share, without a window: what reaches the engine, what is
// stored, and what every listener is told.

#include "engine/AudioEngine.h"
#include "engine/EngineControl.h"
#include "engine/SongFolder.h"
#include "session/TransportModel.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace
{
// A model wired to a real engine, counting store requests and listener calls. Members are built in
// declaration order, and control is given the engine and model is given control, so these three
// must keep their order. The callbacks capture this, so a rig has to stay where it was built and
// must not be copied.
struct TransportRig
{
    TransportRig()
    {
        model.onStore = [this] { ++stores; };
        listenerId = model.addListener ([this] { ++told; });
    }

    AudioEngine engine;
    EngineControl control { engine };
    TransportModel model { control };
    int stores = 0;
    int told = 0;
    int listenerId = 0;
};
} // namespace

TEST (TransportModel, EachChangeReachesTheEngineAndTheListenersAndStoresWhatTheFileKeeps)
{
    struct Case
    {
        const char* what;
        std::function<void (TransportModel&)> change;
        std::function<bool (EngineControl&)> engineHasIt;
        bool stored;
    };
    // The value in a row has to differ from the one a fresh model starts with, otherwise the first
    // call would be no change and told would stay 0. Rows whose engine check simply returns true
    // test notification and storing alone. The tempo row also shows rounding: 97.6 reaches the
    // engine as 98.
    const std::vector<Case> cases {
        { "speed", [] (auto& m) { m.setSpeedPercent (60.0); }, [] (auto& e) { return e.getSpeed() == 0.6; }, true },
        { "keep pitch", [] (auto& m) { m.setKeepPitch (true); }, [] (auto& e) { return e.getKeepPitch(); }, true },
        { "tempo", [] (auto& m) { m.setBpm (97.6); }, [] (auto& e) { return e.getBpm() == 98; }, true },
        { "click volume", [] (auto& m) { m.setClickVolume (0.8); },
          [] (auto& e) { return e.getClickVolume() == 0.8f; }, true },
        { "bar", [] (auto& m) { m.setBarId (3); }, [] (auto& e) { return e.getBeatsPerBar() == 3; }, true },
        { "accent", [] (auto& m) { m.setAccent (false); }, [] (auto& e) { return ! e.isAccent(); }, true },
        { "follows play", [] (auto& m) { m.setMetronomeFollowsPlay (true); },
          [] (auto& e) { return e.isMetronomeFollowsPlay(); }, true },
        { "count-in", [] (auto& m) { m.setCountInId (6); }, [] (auto&) { return true; }, true },
        { "metronome", [] (auto& m) { m.setMetronomeOn (true); }, [] (auto& e) { return e.isMetronomeOn(); }, false },
        { "loop", [] (auto& m) { m.setLoop (2.0, 5.0); }, [] (auto&) { return true; }, false },
        { "loop switch", [] (auto& m) { m.setLoopSwitch (true); }, [] (auto&) { return true; }, false },
        { "song", [] (auto& m) { m.setSongFile (juce::File ("/tmp/song.wav")); }, [] (auto&) { return true; }, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        TransportRig rig;
        c.change (rig.model);
        EXPECT_TRUE (c.engineHasIt (rig.control));
        EXPECT_EQ (rig.told, 1);
        EXPECT_EQ (rig.stores, c.stored ? 1 : 0);

        // The same value again is no change.
        c.change (rig.model);
        EXPECT_EQ (rig.told, 1);
        EXPECT_EQ (rig.stores, c.stored ? 1 : 0);
    }
}

TEST (TransportModel, ValuesComeOntoTheControlsStepsAndRanges)
{
    TransportRig rig;
    auto& m = rig.model;
    m.setBpm (1000.0);
    EXPECT_EQ (m.getBpm(), 300);
    m.setBpm (12.0);
    EXPECT_EQ (m.getBpm(), 30);
    // 62 lies inside the range and still moves to 60, which is the step at work; 7 lies below the
    // range and stops at its lower end, 25.
    m.setSpeedPercent (62.0);
    EXPECT_EQ (m.getSpeedPercent(), 60.0);
    m.setSpeedPercent (7.0);
    EXPECT_EQ (m.getSpeedPercent(), 25.0);
    m.setClickVolume (0.333);
    EXPECT_NEAR (m.getClickVolume(), 0.33, 1e-9);
    m.setCountInId (2); // names no item: nothing selected, no count-in
    EXPECT_EQ (m.getCountInId(), 0);
    // An id that names no bar clears the selection to 0, yet the engine still has a beat count to
    // play with: it reports 2.
    m.setBarId (5);
    EXPECT_EQ (m.getBarId(), 0);
    EXPECT_EQ (rig.control.getBeatsPerBar(), 2);
}

TEST (TransportModel, WhileTheMetronomeFollowsPlayItCannotBeSwitched)
{
    TransportRig rig;
    auto& m = rig.model;
    m.setMetronomeFollowsPlay (true);
    EXPECT_FALSE (m.canSwitchMetronome());
    // The call is ignored in the model and in the engine alike, so the two cannot disagree. The
    // same call takes effect once following ends.
    m.setMetronomeOn (true);
    EXPECT_FALSE (m.isMetronomeOn());
    EXPECT_FALSE (rig.control.isMetronomeOn());

    m.setMetronomeFollowsPlay (false);
    m.setMetronomeOn (true);
    EXPECT_TRUE (rig.control.isMetronomeOn());
}

TEST (TransportModel, StoredValuesComeBackWithoutAStoreAndReachTheEngine)
{
    PracticeSettings stored;
    stored.speed = 75.0;
    stored.bpm = 90.0;
    stored.signature = 3;
    stored.keepPitch = true;
    stored.drumStemsMuted = true;

    TransportRig rig;
    rig.model.applySettings (stored);
    EXPECT_TRUE (rig.model.getSettings() == stored);
    // Five values arrive as one change: a single notification, and no store request for values
    // that were just read from storage.
    EXPECT_EQ (rig.stores, 0);
    EXPECT_EQ (rig.told, 1);
    EXPECT_EQ (rig.control.getBpm(), 90);
    EXPECT_EQ (rig.control.getBeatsPerBar(), 3);
    EXPECT_DOUBLE_EQ (rig.control.getSpeed(), 0.75);
    EXPECT_TRUE (rig.control.getKeepPitch());
    EXPECT_TRUE (songfolder::areDrumStemsMuted());
    // The mute flag is read through a free function that takes no rig, so it is not tied to this
    // test's objects. Switching it off checks the other direction and leaves it off when the test
    // ends.
    rig.model.setDrumStemsMuted (false);
    EXPECT_FALSE (songfolder::areDrumStemsMuted());
}

TEST (TransportModel, TapsSetTheTempoAndAListenerMayLeaveWhileTold)
{
    TransportRig rig;
    int second = 0;
    int selfRemoving = 0;
    // The id is captured by reference because it is known only after addListener returns. This
    // listener sits between the rig's and the counting one, so a notification loop that lost its
    // place on removal would skip the counting one and leave second at 0.
    selfRemoving = rig.model.addListener ([&] { rig.model.removeListener (selfRemoving); });
    rig.model.addListener ([&] { ++second; });

    rig.model.tap (1000.0); // starts the series
    EXPECT_EQ (rig.told, 0);
    // 400 ms after the first tap: 60000 / 400 = 150 BPM. That is one change, hence one store and
    // one notification.
    rig.model.tap (1400.0);
    EXPECT_EQ (rig.model.getBpm(), 150);
    EXPECT_EQ (rig.control.getBpm(), 150);
    EXPECT_EQ (rig.stores, 1);
    EXPECT_EQ (rig.told, 1);
    EXPECT_EQ (second, 1);

    rig.model.removeListener (rig.listenerId);
    rig.model.setBpm (100.0);
    EXPECT_EQ (rig.told, 1);
    EXPECT_EQ (second, 2);
}

TEST (TransportModel, RestoringTheEngineBringsBackEveryValueTheEngineWasGivenMeanwhile)
{
    TransportRig rig;
    auto& m = rig.model;
    m.setBpm (97.0);
    m.setBarId (3);
    m.setSpeedPercent (75.0);
    m.setMetronomeOn (true);

    // What a take's playback sets for itself.
    rig.control.setBpm (140);
    rig.control.setBeatsPerBar (6);
    rig.control.setSpeed (1.0);
    rig.control.setMetronomeOn (false);

    // The four calls above went straight to the control, past the model, which therefore still
    // holds 97, 3, 75 % and on. These are what restoreEngine hands back to the engine.
    m.restoreEngine();
    EXPECT_EQ (rig.control.getBpm(), 97);
    EXPECT_EQ (rig.control.getBeatsPerBar(), 3);
    EXPECT_DOUBLE_EQ (rig.control.getSpeed(), 0.75);
    EXPECT_TRUE (rig.control.isMetronomeOn());
    EXPECT_EQ (rig.stores, 3); // tempo, bar and speed; restoring stores nothing

    // While the metronome follows Play, Play switches it: restoring leaves it be.
    m.setMetronomeFollowsPlay (true);
    rig.control.setMetronomeOn (false);
    // The earlier restore turned a switched-off metronome on again; here following is the
    // difference, and it stays off.
    m.restoreEngine();
    EXPECT_FALSE (rig.control.isMetronomeOn());
}
