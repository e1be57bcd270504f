#include "../settings/SettingsTestSupport.h"
#include "engine/AudioEngine.h"
#include "settings/MixerSettings.h"
#include "support/EngineTestAccess.h"
#include "support/MessagePump.h"
#include "support/TestSongs.h"
#include "ui/PlayPage.h"

#include <gtest/gtest.h>

using namespace settingstest;

namespace
{
juce::String selectPiece (PlayPage& playPage, PieceId id)
{
    playPage.getPieceSelector().setSelectedId (id + 1, juce::sendNotificationSync);
    return playPage.getInspector().pieceName.getText();
}
} // namespace

TEST (PlayPageTransport, PracticeControlsRoundTripThroughTheFile)
{
    TempDataFolder data;
    {
        PlayPage playPage;
        auto& rows = playPage.getTempoLoop().window;
        rows.speed.setValue (60.0, juce::sendNotificationSync);
        rows.tempo.setValue (90.0, juce::sendNotificationSync);
        rows.countIn.setSelectedId (4, juce::sendNotificationSync);
        rows.bar.setSelectedId (6, juce::sendNotificationSync);
        rows.accentToggle.setToggleState (false, juce::sendNotificationSync);

        // Every stored change is written at once.
        const auto stored = PracticeSettings::read (data.file (appdata::practiceFile));
        ASSERT_TRUE (stored.has_value());
        EXPECT_EQ (stored->speed, 60.0);
        EXPECT_EQ (stored->bpm, 90.0);
        EXPECT_EQ (stored->count, 4);
        EXPECT_EQ (stored->signature, 6);
        EXPECT_FALSE (stored->accent);
    }

    PlayPage next;
    auto& rows = next.getTempoLoop().window;
    EXPECT_EQ (rows.speed.getValue(), 60.0);
    EXPECT_EQ (rows.tempo.getValue(), 90.0);
    EXPECT_EQ (rows.countIn.getSelectedId(), 4);
    EXPECT_EQ (rows.bar.getSelectedId(), 6);
    EXPECT_FALSE (rows.accentToggle.getToggleState());
    auto& engine = next.getSession().getEngine();
    EXPECT_DOUBLE_EQ (EngineControl (engine).getSpeed(), 0.6);
    EXPECT_EQ (EngineControl (engine).getBpm(), 90);
    EXPECT_EQ (EngineControl (engine).getBeatsPerBar(), 6);
    EXPECT_FALSE (EngineControl (engine).isAccent());
}

TEST (PlayPageTransport, SongLoadShowsTheSongAndResetsTheLoop)
{
    TempDataFolder data;
    testsongs::TempFolder songs;
    const auto first = songs.file ("first.wav");
    const auto secondName = juce::String::fromUTF8 ("Segunda canci\xc3\xb3n.flac");
    const auto second = songs.file (secondName);
    ASSERT_TRUE (testsongs::writeSong (first, 8000.0, 20.0, 1, testsongs::sine, 16));
    ASSERT_TRUE (testsongs::writeSong (second, 8000.0, 65.9, 2, testsongs::sine, 16));

    PlayPage playPage;
    auto& row = playPage.getTransport();
    auto& practice = playPage.getTempoLoop();

    // Nothing loaded: Play does nothing, also with a count-in chosen.
    practice.window.countIn.setSelectedId (4, juce::sendNotificationSync);
    row.playButton.onClick();
    playPage.timerCallback();
    EXPECT_EQ (row.playButton.getButtonText(), "Play");
    EXPECT_EQ (row.songName.getText(), "Sin cancion");
    EXPECT_EQ (row.timeLabel.getText(), "0:00 / 0:00");

    ASSERT_TRUE (playPage.loadSongFromLibrary (first));
    practice.window.speed.setValue (50.0, juce::sendNotificationSync); // song time stays the file's
    playPage.seekTo (5.0);
    practice.window.markA.onClick();
    playPage.seekTo (15.0);
    practice.window.markB.onClick();
    practice.window.loopToggle.setToggleState (true, juce::sendNotificationSync);
    playPage.timerCallback();
    EXPECT_EQ (playPage.getLoopRange(), std::make_pair (5.0, 15.0));
    EXPECT_EQ (practice.window.loopLabel.getText(), "A: 5.00 B: 15.00");
    EXPECT_TRUE (EngineTestAccess (playPage.getSession().getEngine()).player.loopOn.load());

    // Count in, then load another song: the loop goes off and the count-in is cancelled.
    row.playButton.onClick();
    EXPECT_EQ (row.playButton.getButtonText(), "Inicio: 3");
    ASSERT_TRUE (playPage.loadSongFromLibrary (second));
    playPage.timerCallback();
    EXPECT_EQ (row.songName.getText(), secondName);
    EXPECT_EQ (row.timeLabel.getText(), "0:00 / 1:05");
    EXPECT_EQ (row.positionSlider.getMaximum(), 65.9);
    EXPECT_EQ (row.playButton.getButtonText(), "Play");
    EXPECT_FALSE (practice.window.loopToggle.getToggleState());
    EXPECT_EQ (practice.window.loopLabel.getText(), "A: 0.00 B: 65.90");
    EXPECT_EQ (playPage.getLoopRange(), std::make_pair (0.0, 0.0));
    EXPECT_FALSE (EngineTestAccess (playPage.getSession().getEngine()).player.loopOn.load());
    EXPECT_EQ (EngineTestAccess (playPage.getSession().getEngine()).metronome.getCountInRequest(), -1);

    // A file that is not a song keeps the current one.
    const auto notASong = songs.file ("notes.mp3");
    ASSERT_TRUE (notASong.replaceWithText ("not audio"));
    EXPECT_FALSE (playPage.loadSongFromLibrary (notASong));
    playPage.songChosen (notASong); // the same file from "Abrir audio"
    EXPECT_EQ (playPage.getStatusLine().getText(), "Archivo de audio incompatible");
    EXPECT_EQ (row.songName.getText(), secondName);
    EXPECT_EQ (playPage.getSongLength(), playPage.getSession().getEngineControl().getSongLength());
}

TEST (PlayPageTransport, InspectorFollowsThePieceAndThePedal)
{
    TempDataFolder data;
    PlayPage playPage;
    auto& in = playPage.getInspector();
    auto& engine = playPage.getSession().getEngine();
    EngineTestAccess inside (engine);

    EXPECT_EQ (selectPiece (playPage, piece::kick), "Bombo");
    EXPECT_EQ (in.pieceKind.getText(), "Bombo");
    EXPECT_EQ (in.midiChip.getText(), "MIDI 36");
    EXPECT_FALSE (in.pedalStatus.isVisible());
    EXPECT_EQ (in.soundStatus.getText(), "Sonido: sin golpe");

    selectPiece (playPage, piece::hihat);
    EXPECT_TRUE (in.pedalStatus.isVisible());
    EXPECT_EQ (in.pedalStatus.getText(), "Pedal: esperando CC4"); // "Pedal CC4" is on at a first start
    inside.pedalPosition.store (64);
    inside.hiHatOpenPercent.store (100);
    playPage.timerCallback();
    EXPECT_EQ (in.pedalStatus.getText(), "Pedal: 50% abierto");
    EXPECT_EQ (in.soundStatus.getText(), "Hi-hat: abierto (100%)");

    // The sliders show the selected piece's strip.
    playPage.getSession().getMix().set (piece::snare, strip::gain, 1.5f);
    playPage.getSession().getMix().set (piece::snare, strip::reverb, 0.3f);
    selectPiece (playPage, piece::snare);
    EXPECT_NEAR (in.volumeSlider.getValue(), 1.5, 1e-6);
    EXPECT_EQ (in.volumeSlider.getTextFromValue (in.volumeSlider.getValue()), "3.5 dB");
    EXPECT_NEAR (in.reverbSlider.getValue(), 30.0, 1e-4);
}

TEST (PlayPageTransport, InspectorSliderChangesAreStored)
{
    TempDataFolder data;
    PlayPage playPage;
    selectPiece (playPage, piece::tom2);
    auto& in = playPage.getInspector();

    in.pitchSlider.setValue (-3.5, juce::sendNotificationSync);
    in.volumeSlider.setValue (0.5, juce::sendNotificationSync);
    in.reverbSlider.setValue (40.0, juce::sendNotificationSync);

    const auto& strip = EngineTestAccess (playPage.getSession().getEngine()).channels[piece::tom2];
    EXPECT_FLOAT_EQ (strip.pitch.load(), -3.5f);
    EXPECT_FLOAT_EQ (strip.gain.load(), 0.5f);
    EXPECT_FLOAT_EQ (strip.reverb.load(), 0.4f);

    // Keyboard and wheel changes (no button held) are written at once.
    TestMix mix;
    ASSERT_TRUE (data.file (appdata::mixerFile).existsAsFile());
    MixerSettings::load (data.file (appdata::mixerFile), {}, mix.values());
    EXPECT_FLOAT_EQ (mix.channels[piece::tom2].reverb.load(), 0.4f);
    EXPECT_FLOAT_EQ (mix.channels[piece::tom2].pitch.load(), -3.5f);
}

TEST (PlayPageTransport, TestHitSoundsThePieceAndRecordsTheHit)
{
    TempDataFolder data;
    PlayPage playPage;
    auto& in = playPage.getInspector();
    selectPiece (playPage, piece::snare);
    in.testVelocity.setSelectedId (120, juce::sendNotificationSync);

    // "Probar pieza" clicks "Escuchar", through the message loop.
    in.testPieceButton.triggerClick();
    ASSERT_TRUE (testsupport::pumpUntil ([&] { return playPage.getLastHitVelocity (piece::snare) == 120; }, 5000));

    EXPECT_EQ (EngineTestAccess (playPage.getSession().getEngine()).testHit.load(), piece::snare * 128 + 120);
    EXPECT_GT (playPage.getLastHitTime (piece::snare), 0.0);
    EXPECT_EQ (in.forceValue.getText(), "120 / 127");
    EXPECT_EQ (in.lastHit.getText(), "Ultimo golpe: Tarola (prueba)");
}
