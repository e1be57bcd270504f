/*
 * Checks the play page's geometry as plain numbers: a test fills an Input, hands it to
 * playlayout::compute and compares the rectangles of the returned Layout with arithmetic written
 * out in the test. No window or component takes part, and no state passes from one test to the
 * next. Many cases sit one pixel to either side of a width or height where the layout changes
 * shape, so a moved threshold shows up at once. Two helpers gather the rectangles under readable
 * names for the sweeps at the end, which look for overlaps, spills into the status strip and
 * negative sizes.
 */
#include "ui/PlayLayout.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

using playlayout::Rect;

namespace
{
// Sets only the size, the library's existence and the photo; the other switches keep their
// defaults. Several tests rely on those: without further settings the library column is shown and
// the MIDI view is off.
playlayout::Input page (int width, int height)
{
    playlayout::Input in;
    in.width = width;
    in.height = height;
    in.libraryExists = true;
    in.photoAvailable = true;
    return in;
}

/** Every placed control of the page, named for the failure messages. */
std::vector<std::pair<const char*, Rect>> controls (const playlayout::Layout& l)
{
    const auto& t = l.transport;
    const auto& i = l.inspector;
    // An empty rectangle stands for a control that is not placed, and the overlap sweep skips it.
    // The library panel is replaced by an empty one when its column has no area, so a leftover
    // panel rectangle cannot count as an overlap. The sliders' captions are left out because they
    // lie on their sliders.
    return { { "kit caption", l.kitCaption },
             { "kit selector", l.kitSelector },
             { "variations", l.variations },
             { "load kit", l.loadKit },
             { "kits folder", l.kitsFolder },
             { "kit line", l.kitLine },
             { "view toggle", l.viewToggle },
             { "mixer", l.mixer },
             { "effects", l.effects },
             { "presets", l.presets },
             { "cymbals", l.cymbals },
             { "device line", l.audioDeviceLine },
             { "statistics line", l.statusStrip },
             { "song name", t.songName },
             { "tempo y loop", t.tempoLoop },
             { "canciones", t.songs },
             { "abrir audio", t.openAudio },
             { "play", t.play },
             { "stop", t.stop },
             { "time", t.time },
             { "position", t.position },
             { "drums caption", t.drumsCaption },
             { "drum volume", t.drumVolume },
             { "music caption", t.musicCaption },
             { "music volume", t.musicVolume },
             { "library panel", l.libraryArea.isEmpty() ? Rect() : l.libraryPanel },
             { "inspector header", i.header },
             { "midi chip", i.midiChip },
             { "piece name", i.pieceName },
             { "piece kind", i.pieceKind },
             { "force caption", i.forceCaption },
             { "force value", i.forceValue },
             { "sound status", i.soundStatus },
             { "pedal status", i.pedalStatus },
             { "pitch", i.pitchSlider },
             { "volume", i.volumeSlider },
             { "reverb", i.reverbSlider },
             { "notes caption", i.notesCaption },
             { "note list", i.noteList },
             { "variations caption", i.variationsCaption },
             { "piece variations", i.variations },
             { "test velocity", i.testVelocity },
             { "probar pieza", i.testPiece },
             { "probar", l.probarCaption },
             { "piece selector", l.pieceSelector },
             { "escuchar", l.listen },
             { "pedal cc4", l.pedalCC4 },
             { "ver midi", l.midiLogButton },
             { "restaurar mapa", l.restoreMap },
             { "mapear midi", l.learn },
             { "modulo", l.moduleSelector },
             { "pads", l.padsButton },
             { "status line", l.statusLine },
             { "last hit", l.lastHit },
             { "limpiar", l.midiClear },
             { "connection", l.midiConnection },
             { "midi log", l.midiLog },
             { "kit view", l.kitViewArea } };
}

// Cards, rules and badges. The cards enclose controls of the list above, so joining both lists in
// the overlap sweep would make it fail on a correct layout; these rectangles enter only the check
// of tiny pages.
std::vector<std::pair<const char*, Rect>> paintedAreas (const playlayout::Layout& l)
{
    return { { "panel group", l.panelGroupArea },
             { "transport card", l.transport.area },
             { "song badge", l.transport.songBadge },
             { "subtitle", l.transport.songSubtitle },
             { "library card", l.libraryArea },
             { "inspector card", l.inspector.area },
             { "inspector rule", l.inspector.rule },
             { "force card", l.inspector.forceCard },
             { "force bar", l.inspector.forceBar },
             { "kit card", l.kitCardArea },
             { "kit rule", l.kitRule },
             { "midi log card", l.midiLogArea } };
}
} // namespace

// Content width d = page width - 24: the panel buttons join the top row from 900 on.
TEST (PlayLayout, PanelButtonsJoinTheTopRowFromAContentWidthOf900)
{
    struct Case
    {
        int d;
        bool ownRow;
    };
    for (const auto c : { Case { 899, true }, Case { 900, false }, Case { 901, false } })
    {
        const auto l = playlayout::compute (page (c.d + 24, 700));
        SCOPED_TRACE (c.d);

        // Worked at d = 900: the strip starts at 12 + 900 - 405 = 507 and ends at 507 + 404 = 911,
        // one pixel inside the content's right edge of 912. At 899 it starts at the left margin,
        // 35 px down: 6 for the margin, 24 for the kit row, 5 for the gap.
        EXPECT_EQ (l.viewToggle.getY(), c.ownRow ? 6 + 24 + 5 : 6);
        EXPECT_EQ (l.viewToggle.getX(), c.ownRow ? 12 : 12 + c.d - 405);
        EXPECT_EQ (l.cymbals.getRight(), l.viewToggle.getX() + 404);
        EXPECT_EQ (l.mixer.getWidth(), 90);
        EXPECT_EQ (l.panelGroupArea, l.viewToggle.getUnion (l.cymbals).expanded (3));

        // The kit row always keeps the top row; on a wide page it stops 5 px before the panel strip.
        EXPECT_EQ (l.kitSelector.getY(), 6);
        if (! c.ownRow)
        {
            EXPECT_LE (l.kitLine.getRight(), l.viewToggle.getX() - 5);
        }
        // The rest of the page starts 8 px below whichever row is lower.
        EXPECT_EQ (l.kitCardArea.getY(), (c.ownRow ? 6 + 24 + 5 + 24 : 6 + 24) + 8);
    }
}

TEST (PlayLayout, KitRowWidthsFollowTheRoomLeft)
{
    // The kit list takes what the fixed items leave, between 150 and 250 px; "Variaciones"
    // (140 px) stands beside it where the kit line still keeps 60 px.
    struct Case
    {
        int pageWidth, listWidth;
        bool variations;
    };
    // The room does not grow steadily with the page. At 950 the panel strip shares the row, which
    // then ends at 950 - 12 - 405 - 5 = 528 and has no room for the variations button. At 700 the
    // strip has a row of its own, the kit row runs to 688 and the button fits again.
    for (const auto c : { Case { 1360, 250, true }, Case { 1120, 150, true }, Case { 950, 150, false },
                          Case { 700, 150, true }, Case { 1700, 250, true } })
    {
        const auto l = playlayout::compute (page (c.pageWidth, 700));
        SCOPED_TRACE (c.pageWidth);
        EXPECT_EQ (l.kitCaption, Rect (12, 6, 24, 24));
        EXPECT_EQ (l.kitSelector, Rect (41, 6, c.listWidth, 24));
        EXPECT_EQ (l.variations.isEmpty(), ! c.variations);
        if (c.variations)
        {
            EXPECT_EQ (l.variations, Rect (41 + c.listWidth + 5, 6, 140, 24));
        }
        // With a 150 px list the next button starts at 341 beside "Variaciones" (140 px and a 5 px
        // gap) and at 196 without it, so a dropped button leaves no hole in the row.
        EXPECT_EQ (l.loadKit.getX(), 41 + c.listWidth + 5 + (c.variations ? 145 : 0));
        // The kit line gets 170 px or what is left before the panel strip.
        const int rowEnd = c.pageWidth - 24 >= 900 ? c.pageWidth - 12 - 405 - 5 : c.pageWidth - 12;
        // The smaller end wins: with room to spare the line stops at its 170 px, on a tight row it
        // stops at the row's end and so stays clear of the panel strip.
        EXPECT_EQ (l.kitLine.getRight(), std::min (l.kitsFolder.getRight() + 5 + 170, rowEnd));
        if (c.variations)
        {
            EXPECT_GE (l.kitLine.getWidth(), 60);
        }
    }
}

// The player block is 110 px high with its controls on a second row below a content
// width of 1000, 86 px high with the controls in its first row from 1000 on.
TEST (PlayLayout, PlayerBlockFoldsWhereItsControlsDoNotFitOneRow)
{
    struct Case
    {
        int d;
        int height;
        bool secondRow;
    };
    // Below 1000 always; from 1000 on while "Play" to "Tomas", the time and 120 px of the
    // position slider do not fit beside the title and the three buttons (up to 1128).
    for (const auto c : { Case { 999, 110, true }, Case { 1000, 110, true }, Case { 1128, 110, true },
                          Case { 1129, 86, false }, Case { 1300, 86, false } })
    {
        const auto l = playlayout::compute (page (c.d + 24, 720));
        const auto& t = l.transport;
        SCOPED_TRACE (c.d);

        // Stacked up from the page's bottom: 6 px margin, 19 px status row, 4 px gap, then the
        // block. On this 720 px page the tall block starts at 581 and the low one at 605.
        EXPECT_EQ (t.area, Rect (12, 720 - 6 - 19 - 4 - c.height, c.d, c.height));
        const int innerX = 12 + 8, innerY = t.area.getY() + 6, innerWidth = c.d - 16;

        // Below 1000 the title takes what 300 px for the buttons at the right leave, 983 - 300 =
        // 683 at d = 999. From 1000 on it is fixed at 220, also in the cases up to 1128 where the
        // controls still stand on the second row.
        const int title = c.d < 1000 ? innerWidth - 300 : 220;
        EXPECT_EQ (t.songBadge, Rect (innerX + 1, innerY + 7, 28, 28));
        EXPECT_EQ (t.songName, Rect (innerX + 37, innerY, title - 37, 22));
        EXPECT_EQ (t.songSubtitle, Rect (innerX + 37, innerY + 22, title - 37, 20));

        // From the right of the first row: "Tempo y loop", "Canciones", "Abrir audio".
        EXPECT_EQ (t.tempoLoop, Rect (innerX + innerWidth - 118, innerY + 9, 118, 24));
        EXPECT_EQ (t.songs.getRight(), t.tempoLoop.getX() - 5);
        EXPECT_EQ (t.openAudio.getRight(), t.songs.getX() - 5);

        // In one row the 24 px buttons are centred on the 42 px title, (42 - 24) / 2 = 9 px down.
        // On a second row they start 5 px below the title.
        const int controlsY = c.secondRow ? innerY + 42 + 5 : innerY + 9;
        EXPECT_EQ (t.play, Rect (c.secondRow ? innerX : innerX + title + 5, controlsY, 74, 24));
        if (c.d >= 1000)
        {
            EXPECT_EQ (t.openAudio.getWidth(), 98); // the buttons on the right keep their width
        }
        EXPECT_EQ (t.stop.getX(), t.play.getRight() + 5);
        EXPECT_EQ (t.record, Rect (t.stop.getRight() + 5, controlsY, 96, 24)); // "Grabar"
        EXPECT_EQ (t.takes, Rect (t.record.getRight() + 5, controlsY, 66, 24)); // "Tomas"
        // The slider is held from both sides: the buttons push from the left, the 112 px time
        // field from the right, and it takes what remains. Widening a button therefore shortens
        // the slider and leaves the time field in place, until the slider falls below its 120 px
        // and the row folds.
        EXPECT_EQ (t.position.getX(), t.takes.getRight() + 5);
        EXPECT_EQ (t.time.getX(), t.position.getRight() + 5);
        EXPECT_EQ (t.time.getWidth(), 112);
        EXPECT_EQ (t.time.getRight(), c.secondRow ? innerX + innerWidth : t.openAudio.getX() - 5);

        // The levels row, split in two halves 5 px apart.
        const int levelsY = controlsY + (c.secondRow ? 24 + 5 : 42 - 9 + 5);
        // With a second row the levels start at innerY + 76 and end at innerY + 98, which leaves 6
        // px to the end of the 110 px block. In the low block they start at innerY + 47 and end at
        // innerY + 71.
        EXPECT_EQ (t.drumsCaption, Rect (innerX, levelsY, 64, c.secondRow ? 22 : 24));
        // Integer division gives a spare pixel to the music half: at d = 1000 the inner width is
        // 984, the drum half gets 979 / 2 = 489 and the music half the remaining 490.
        EXPECT_EQ (t.drumVolume.getRight(), innerX + (innerWidth - 5) / 2);
        EXPECT_EQ (t.musicCaption.getX(), t.drumVolume.getRight() + 5);
        EXPECT_EQ (t.musicVolume.getRight(), innerX + innerWidth);
    }
}

TEST (PlayLayout, StatusStripIsTheBottomRow)
{
    for (const int width : { 700, 1120, 1360 })
    {
        const auto l = playlayout::compute (page (width, 670));
        const int d = width - 24;
        SCOPED_TRACE (width);
        // A third of the content up to 280 px: 676 / 3 = 225 on the 700 px page, the cap on the
        // two wider ones.
        EXPECT_EQ (l.audioDeviceLine, Rect (12, 670 - 6 - 19, std::min (d / 3, 280), 19));
        EXPECT_EQ (l.statusStrip,
                   Rect (l.audioDeviceLine.getRight() + 5, 645, d - l.audioDeviceLine.getWidth() - 5, 19));
        // The three widths reach each branch of the clamp: a strip of 446 px would give 6.9 and is
        // raised to 9, 811 px gives about 12.5, and 1051 px would give 16.2 and is cut to 14.
        EXPECT_FLOAT_EQ (l.statisticsFontSize, std::min (14.0f, std::max (9.0f, l.statusStrip.getWidth() / 65.0f)));
    }
    EXPECT_FLOAT_EQ (playlayout::compute (page (480, 300)).statisticsFontSize, 9.0f);
    // 591 / 65 is about 9.09, just above the lower limit, so the division itself is checked here
    // and not the clamp.
    EXPECT_FLOAT_EQ (playlayout::compute (page (900, 300)).statisticsFontSize, (900 - 24 - 280 - 5) / 65.0f);
}

TEST (PlayLayout, LibraryColumnTakesItsShareOnlyWhenShownAndCreated)
{
    struct Case
    {
        bool shown, exists;
    };
    const int width = 1360, d = 1336;
    // The column needs both flags. Hidden, or asked for while no library exists, it must give its
    // width back and let the kit card start at the left margin.
    for (const auto c : { Case { true, true }, Case { false, true }, Case { true, false } })
    {
        auto in = page (width, 780);
        in.libraryShown = c.shown;
        in.libraryExists = c.exists;
        const auto l = playlayout::compute (in);
        SCOPED_TRACE (testing::Message() << c.shown << c.exists);

        const int inspectorWidth = 300; // clamp (1336 x 0.25, 216, 300)
        EXPECT_EQ (l.inspector.area.getRight(), 12 + d);
        EXPECT_EQ (l.inspector.area.getWidth(), inspectorWidth);
        if (c.shown && c.exists)
        {
            // Setting the height to 0 takes it out of the comparison: only position and width are
            // checked, so a change to the player block's height does not break this line.
            EXPECT_EQ (l.libraryArea.withHeight (0), Rect (12, l.kitCardArea.getY(), 280, 0)); // clamp (293, 190, 280)
            EXPECT_EQ (l.libraryPanel, l.libraryArea.reduced (11, 10));
            EXPECT_EQ (l.kitCardArea.getX(), 12 + 280 + 12);
        }
        else
        {
            EXPECT_TRUE (l.libraryArea.isEmpty());
            EXPECT_EQ (l.kitCardArea.getX(), 12);
        }
        // The kit card takes what the columns leave, with 12 px to its neighbours, so its right
        // edge is the same rule with and without the library.
        EXPECT_EQ (l.kitCardArea.getRight(), l.inspector.area.getX() - 12);
    }

    // The columns' shares at the clamps' edges.
    struct Share
    {
        int d, library, inspector;
    };
    for (const auto s : { Share { 860, 190, 216 }, Share { 1000, 220, 250 }, Share { 1300, 280, 300 } })
    {
        // The widths match shares of 22 and 25 percent. At 860 they would be 189.2 and 215, just
        // under the lower limits of 190 and 216; at 1000 both lie inside the limits; at 1300 they
        // would be 286 and 325, above the upper limits of 280 and 300.
        const auto l = playlayout::compute (page (s.d + 24, 700));
        EXPECT_EQ (l.libraryArea.getWidth(), s.library) << s.d;
        EXPECT_EQ (l.inspector.area.getWidth(), s.inspector) << s.d;
    }
}

// Wide pages (the player block in one row, d of 1129 and more): inspector height = page
// height - 181, of which 157 go to the rows above the sliders; below 212 px left, the
// slider rows tighten.
TEST (PlayLayout, InspectorSlidersTightenBelow212PixelsOfRoom)
{
    struct Case
    {
        int height;
        bool compact;
    };
    for (const auto c : { Case { 549, true }, Case { 550, false }, Case { 551, false } })
    {
        // Page width 1200 gives d = 1176, past the 1129 where the player block becomes low, so the
        // 181 px hold. Height 549 then leaves 549 - 181 - 157 = 211 px and tightens the rows; 550
        // leaves exactly 212 and does not.
        const auto l = playlayout::compute (page (1200, c.height));
        const auto& i = l.inspector;
        SCOPED_TRACE (c.height);

        EXPECT_EQ (i.compact, c.compact);
        // In the tight form the step equals the row height and the sliders touch; otherwise 2 px
        // stay free between them.
        const int row = c.compact ? 35 : 40, step = c.compact ? 35 : 42;
        EXPECT_EQ (i.pitchSlider.getHeight(), row);
        EXPECT_EQ (i.volumeSlider.getY(), i.pitchSlider.getY() + step);
        EXPECT_EQ (i.reverbSlider.getY(), i.volumeSlider.getY() + step);
        // The caption lies on top of its slider's upper part and leaves the rightmost 81 px
        // uncovered.
        EXPECT_EQ (i.pitchCaption,
                   i.pitchSlider.withWidth (i.pitchSlider.getWidth() - 81).withHeight (c.compact ? 21 : 23));
        EXPECT_EQ (i.notesCaption.getY(), i.reverbSlider.getBottom() + (c.compact ? 2 : 4));
        EXPECT_EQ (i.pitchSlider.getY(), i.area.getY() + 10 + 157);
    }
}

TEST (PlayLayout, InspectorColumnRows)
{
    const auto l = playlayout::compute (page (1120, 670));
    const auto& i = l.inspector;
    const Rect inner = i.area.reduced (11, 10);
    const int w = inner.getWidth();

    // On this page the column is a quarter of 1096, 274 px, and w is 252. Half of that, 126, is
    // below the cap of 132 and is what the header gives up at its right; the test velocity below
    // meets its own cap, since 126 is more than 104.
    EXPECT_EQ (i.header, inner.withHeight (22).withTrimmedRight (std::min (w / 2, 132)));
    EXPECT_EQ (i.midiChip.getRight(), inner.getRight());
    EXPECT_EQ (i.pieceName, Rect (inner.getX(), inner.getY() + 22, w, 28));
    EXPECT_EQ (i.pieceKind, Rect (inner.getX(), inner.getY() + 50, w, 16));
    EXPECT_EQ (i.rule, Rect (inner.getX() + 4, inner.getY() + 71, w - 8, 1));
    // Inside the 52 px card, counted from its top: 5 px free, captions to 22, the bar from 25 to
    // 30, the sound status from 32 to 47, then 5 px free again. A taller line here needs a taller
    // card.
    EXPECT_EQ (i.forceCard, Rect (inner.getX(), inner.getY() + 80, w, 52));
    const int x = inner.getX() + 4, y = i.forceCard.getY() + 5;
    EXPECT_EQ (i.forceValue, Rect (x + w - 8 - 96, y, 96, 17));
    EXPECT_EQ (i.forceCaption, Rect (x, y, w - 8 - 96, 17));
    EXPECT_EQ (i.forceBar, Rect (inner.getX() + 9, y + 20, w - 18, 5));
    EXPECT_EQ (i.soundStatus, Rect (x, y + 27, w - 8, 15));
    EXPECT_EQ (i.pedalStatus, Rect (inner.getX(), i.forceCard.getBottom() + 5, w, 16));
    EXPECT_EQ (i.testVelocity, Rect (inner.getX(), inner.getBottom() - 26, std::min (w / 2, 104), 26));
    EXPECT_EQ (i.testPiece.getX(), i.testVelocity.getRight() + 5);
    EXPECT_EQ (i.testPiece.getRight(), inner.getRight());
    EXPECT_EQ (i.noteList, Rect (inner.getX() + 4, i.notesCaption.getBottom(), w - 4, 24));
    // The piece's "Variaciones" below the notes, above the test row.
    if (! i.variations.isEmpty())
    {
        // The block may be left unplaced, and an empty rectangle has no position worth checking.
        // Where it is placed, at least 6 px must stay free above the test row.
        EXPECT_EQ (i.variationsCaption.getY(), i.noteList.getBottom() + 8);
        EXPECT_EQ (i.variations.getY(), i.variationsCaption.getBottom());
        EXPECT_LE (i.variations.getBottom() + 6, i.testVelocity.getY());
    }
}

// The kit area's inner width k: the MIDI buttons, the module choice and "Pads" share the
// first row with "Probar" and its controls once they all fit (from 930 on), else they take
// a row of their own; either way every control is whole, inside the card and apart.
TEST (PlayLayout, MidiButtonsShareTheKitRowOnlyWhenEveryControlFits)
{
    for (const int k : { 649, 650, 929, 930, 931, 1200 })
    {
        auto in = page (0, 700);
        in.libraryShown = false;
        // The kit card's width is a result of compute and cannot be set, so the page is widened
        // pixel by pixel until the card's inner width reaches k. The ASSERT below makes sure the
        // search stopped at exactly k and did not jump over it or start beyond it.
        for (in.width = 600; in.width < 3000; ++in.width)
            if (playlayout::compute (in).kitCardArea.reduced (11).getWidth() >= k)
                break;
        const auto l = playlayout::compute (in);
        const Rect inner = l.kitCardArea.reduced (11);
        SCOPED_TRACE (k);
        ASSERT_EQ (inner.getWidth(), k);

        // Equal tops mean one shared row; 929 and 930 pin the switch to the pixel.
        const bool shared = l.learn.getY() == l.pieceSelector.getY();
        EXPECT_EQ (shared, k >= 930);

        const Rect row[] = { l.probarCaption, l.pieceSelector, l.listen, l.pedalCC4, l.moduleSelector,
                             l.padsButton, l.learn, l.restoreMap, l.midiLogButton };
        for (size_t i = 0; i < std::size (row); ++i)
        {
            // Emptiness is checked first because an empty rectangle overlaps nothing: a control
            // that had been dropped would otherwise pass the pair check.
            EXPECT_FALSE (row[i].isEmpty()) << i;
            EXPECT_TRUE (inner.contains (row[i])) << i;
            for (size_t j = i + 1; j < std::size (row); ++j)
                EXPECT_FALSE (row[i].intersects (row[j])) << i << " and " << j;
        }
        EXPECT_GE (l.moduleSelector.getWidth(), 120);
        // The caption may be given up for lack of room, the selector may not: it keeps at least
        // 120 px.
        EXPECT_TRUE (l.moduleCaption.isEmpty() || l.moduleCaption.getRight() < l.moduleSelector.getX());
        // The buttons stay in reading order at the right edge, the MIDI view's last.
        EXPECT_EQ (l.midiLogButton.getRight(), inner.getRight());
        EXPECT_LT (l.padsButton.getRight(), l.learn.getX());
        EXPECT_LT (l.learn.getRight(), l.restoreMap.getX());
        EXPECT_LT (l.restoreMap.getRight(), l.midiLogButton.getX());

        // The rule under the last row, the kit view under it, the status line at the bottom.
        EXPECT_GT (l.kitRule.getY(), std::max (l.learn.getBottom(), l.pieceSelector.getBottom()));
        EXPECT_EQ (l.kitRule.getWidth(), k);
        EXPECT_GT (l.kitViewSpace.getY(), l.kitRule.getBottom());
        EXPECT_EQ (l.statusLine.getBottom(), inner.getBottom());
        EXPECT_FALSE (l.statusLine.intersects (l.lastHit));
        EXPECT_LE (l.lastHit.getWidth(), 235);
    }
}

TEST (PlayLayout, MidiViewTakesAThirdOfTheKitSpaceUpTo140)
{
    for (const int height : { 500, 670, 1000 })
    {
        auto in = page (1120, height);
        const auto off = playlayout::compute (in);
        in.midiViewOn = true;
        // One input computed twice, so the space without the MIDI view is the measure for the
        // layout with it.
        const auto on = playlayout::compute (in);
        SCOPED_TRACE (height);

        EXPECT_TRUE (off.midiLogArea.isEmpty());
        EXPECT_TRUE (off.midiClear.isEmpty());
        EXPECT_TRUE (off.midiLog.isEmpty());
        EXPECT_TRUE (off.midiConnection.isEmpty());

        const auto space = off.kitViewSpace;
        const int logHeight = std::min (space.getHeight() / 3, 140);
        // The log is cut from the bottom of the kit's space and the kit view keeps the rest above
        // a 5 px gap. A space of 300 px would give the log 100; from 420 px on the cap of 140
        // holds.
        EXPECT_EQ (on.midiLogArea, space.withTop (space.getBottom() - logHeight));
        EXPECT_EQ (on.kitViewSpace, space.withBottom (on.midiLogArea.getY() - 5));
        const auto box = on.midiLogArea.reduced (5);
        EXPECT_EQ (on.midiClear, Rect (box.getRight() - 70, box.getY(), 70, 23));
        // The 75 px left free at the right are the clear button's 70 and a 5 px gap.
        EXPECT_EQ (on.midiConnection, Rect (box.getX(), box.getY(), box.getWidth() - 75, 23));
        EXPECT_EQ (on.midiLog, box.withTrimmedTop (23));
    }
}

TEST (PlayLayout, KitPictureFitsItsSpace)
{
    struct Case
    {
        Rect space;
        bool reference, photo;
        Rect expected;
    };
    // Worked for the first case: 300 x 1344 / 756 = 533 px wide, centred at (800 - 533) / 2 = 133.
    // The third is limited by its width: 400 x 756 / 1344 = 225 high, 187 px down. The classic
    // view keeps the full height and takes at most twice that in width, so 900 x 300 gives 600 and
    // a left edge of 150, while a 400 px space is used whole.
    const Case cases[] = {
        { { 0, 0, 800, 300 }, true, true, { 133, 0, 533, 300 } },     // photo scaled to the height
        { { 10, 20, 1344, 756 }, true, true, { 10, 20, 1344, 756 } }, // exact fit keeps every pixel
        { { 0, 0, 400, 600 }, true, true, { 0, 187, 400, 225 } },     // scaled to the width
        { { 0, 0, 800, 0 }, true, true, {} },                         // no space
        { { 0, 0, 900, 300 }, false, true, { 150, 0, 600, 300 } },    // classic view
        { { 0, 0, 900, 300 }, true, false, { 150, 0, 600, 300 } },    // no photo: classic
        { { 0, 0, 400, 300 }, false, true, { 0, 0, 400, 300 } },      // narrow classic space
    };
    for (const auto& c : cases)
        EXPECT_EQ (playlayout::fitKitView (c.space, c.reference, c.photo, 1344, 756), c.expected)
            << c.space.toString() << " " << c.reference << c.photo;

    // The page uses the same fit for its kit view space, in both views.
    for (const bool reference : { true, false })
    {
        auto in = page (1120, 670);
        in.referenceView = reference;
        const auto l = playlayout::compute (in);
        // The photo flag is true here because page() sets photoAvailable; the two must agree for
        // the comparison to hold.
        EXPECT_EQ (l.kitViewArea, playlayout::fitKitView (l.kitViewSpace, reference, true, 1344, 756));
        EXPECT_FALSE (l.kitViewArea.isEmpty());
    }
}

// At the sizes a user meets, no two controls overlap (a slider's caption sits on its
// slider by design), everything stays on the page and clear of the status strip.
TEST (PlayLayout, ControlsNeverOverlapAtUsualSizes)
{
    for (const auto& size : { std::pair { 1120, 670 }, { 1360, 780 }, { 1120, 1120 }, { 900, 600 }, { 1600, 1000 } })
        for (const bool midiView : { false, true })
            for (const bool library : { false, true })
            {
                auto in = page (size.first, size.second);
                in.midiViewOn = midiView;
                in.libraryShown = library;
                const auto l = playlayout::compute (in);
                const auto all = controls (l);
                SCOPED_TRACE (testing::Message()
                              << size.first << "x" << size.second << " midi " << midiView << " library " << library);

                const Rect pageBounds (0, 0, size.first, size.second);
                // Reaches from the strip's top to the page's bottom over the full width, so the
                // margins around the strip are kept free as well.
                const Rect statusRow (0, l.statusStrip.getY(), size.first, size.second - l.statusStrip.getY());
                for (size_t a = 0; a < all.size(); ++a)
                {
                    const auto& [name, r] = all[a];
                    if (r.isEmpty())
                        continue;
                    EXPECT_TRUE (pageBounds.contains (r)) << name << " " << r.toString();
                    // The two lines that make up the status row are told apart by their rectangle,
                    // not by their name, and are excused from keeping out of it.
                    if (r != l.statusStrip && r != l.audioDeviceLine)
                    {
                        EXPECT_FALSE (r.intersects (statusRow)) << name;
                    }

                    // Starting at a + 1 compares each pair once and no control with itself.
                    for (size_t b = a + 1; b < all.size(); ++b)
                    {
                        const auto& [other, s] = all[b];
                        EXPECT_FALSE (r.intersects (s))
                            << name << " " << r.toString() << " / " << other << " " << s.toString();
                    }
                }
            }
}

// Down to nothing at all: no size is negative, nothing spills into the status strip.
TEST (PlayLayout, TinyAndZeroSizedPagesStayWellFormed)
{
    // Zero, negative and lopsided sizes reach the places where subtracting fixed margins would go
    // below zero. Overlaps and the page's bounds are not checked here, since the controls cannot
    // all fit.
    for (const auto& size :
         { std::pair { 0, 0 }, { 1, 1 }, { 30, 500 }, { 500, 30 }, { 120, 90 }, { 480, 300 }, { -5, -5 } })
        for (const bool midiView : { false, true })
            for (const bool reference : { false, true })
            {
                auto in = page (size.first, size.second);
                in.midiViewOn = midiView;
                in.referenceView = reference;
                const auto l = playlayout::compute (in);
                SCOPED_TRACE (testing::Message() << size.first << "x" << size.second);

                auto everything = controls (l);
                // Painted areas can join the list here because nothing compares the rectangles
                // with one another.
                for (const auto& area : paintedAreas (l))
                    everything.push_back (area);
                everything.push_back ({ "kit view space", l.kitViewSpace });

                // Clamped at 0 so that a negative page does not give the test itself a rectangle
                // of negative size.
                const Rect statusRow (0, l.statusStrip.getY(), std::max (size.first, 0),
                                      std::max (size.second - l.statusStrip.getY(), 0));
                for (const auto& [name, r] : everything)
                {
                    EXPECT_GE (r.getWidth(), 0) << name;
                    EXPECT_GE (r.getHeight(), 0) << name;
                    if (r != l.statusStrip && r != l.audioDeviceLine)
                    {
                        EXPECT_FALSE (r.intersects (statusRow)) << name << " " << r.toString();
                    }
                }
            }
}
