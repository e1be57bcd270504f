#include "ui/PlayLayout.h"

#include <algorithm>
#include <cmath>

namespace playlayout
{
namespace
{
// Strips taken off a rectangle, never larger than what is left of it (and never negative).
Rect takeTop (Rect& r, int n)
{
    return r.removeFromTop (std::clamp (n, 0, r.getHeight()));
}
Rect takeBottom (Rect& r, int n)
{
    return r.removeFromBottom (std::clamp (n, 0, r.getHeight()));
}
Rect takeLeft (Rect& r, int n)
{
    return r.removeFromLeft (std::clamp (n, 0, r.getWidth()));
}
Rect takeRight (Rect& r, int n)
{
    return r.removeFromRight (std::clamp (n, 0, r.getWidth()));
}

/** A box of at most height h, centred vertically in row. */
Rect centredIn (Rect box, const Rect& row, int h)
{
    // A row lower than h shrinks the box to the row's height. For h = 24 in a row 42 high the box
    // starts 9 below the row's top.
    const int height = std::min (h, row.getHeight());
    return box.withY (row.getY() + (row.getHeight() - height) / 2).withHeight (height);
}

/** The part of r above the row that starts at y: the few fixed-size boxes (the song badge
    and name, the panel group's frame) must not spill into the status strip of a tiny page. */
Rect above (const Rect& r, int y)
{
    // A box that starts at or below y keeps its position and width but loses its height, so it
    // covers nothing.
    return r.getY() >= y ? r.withHeight (0) : r.withBottom (std::min (r.getBottom(), y));
}

bool hasArea (const Rect& r)
{
    return r.getWidth() > 0 && r.getHeight() > 0;
}

void layOutTopRow (Layout& l, Rect& content)
{
    const int d = content.getWidth();
    auto topRow = takeTop (content, 24);

    Rect panelStrip;
    if (d >= 900)
    {
        panelStrip = topRow.withLeft (topRow.getRight() - std::min (405, topRow.getWidth()));
        topRow = topRow.withWidth (std::max (d - 405 - 5, 0));
    }
    else
    {
        takeTop (content, 5);
        panelStrip = takeTop (content, 24);
    }

    l.kitCaption = takeLeft (topRow, 24);
    takeLeft (topRow, 5);
    // The kit list takes what the fixed items (391 px with the kit line's 170) leave, 150 to
    // 250 px; "Variaciones" beside it takes 140 where the kit line still keeps 60 or more,
    // and is left out of a narrower row.
    constexpr int variationsWidth = 140, fixedWidth = 391, kitLineWidth = 170;
    const bool withVariations = topRow.getWidth() - 150 - (variationsWidth + 5) - (fixedWidth - kitLineWidth) >= 60;
    const int listRoom = topRow.getWidth() - fixedWidth - (withVariations ? variationsWidth + 5 : 0);
    l.kitSelector = takeLeft (topRow, std::clamp (listRoom, 150, 250));
    takeLeft (topRow, 5);
    if (withVariations)
    {
        l.variations = takeLeft (topRow, variationsWidth);
        takeLeft (topRow, 5);
    }
    l.loadKit = takeLeft (topRow, 96);
    takeLeft (topRow, 5);
    l.kitsFolder = takeLeft (topRow, 110);
    takeLeft (topRow, 5);
    l.kitLine = takeLeft (topRow, kitLineWidth);

    l.viewToggle = takeLeft (panelStrip, 70);
    takeLeft (panelStrip, 2);
    l.mixer = takeLeft (panelStrip, 90);
    takeLeft (panelStrip, 2);
    l.effects = takeLeft (panelStrip, 76);
    takeLeft (panelStrip, 2);
    l.presets = takeLeft (panelStrip, 76);
    takeLeft (panelStrip, 2);
    l.cymbals = takeLeft (panelStrip, 84);

    if (hasArea (l.viewToggle) && hasArea (l.cymbals))
        l.panelGroupArea = l.viewToggle.getUnion (l.cymbals).expanded (3);
    else
        l.panelGroupArea = (hasArea (l.viewToggle) ? l.viewToggle : l.cymbals).expanded (3);
}

void layOutTransport (Transport& t, Rect& content, int d)
{
    // The controls share the first row from a content width of 1000 on, when they fit there:
    // "Play", "Stop", "Grabar", "Tomas", the time and at least minimumPosition of the
    // position slider beside the title and the three buttons on the right (from 1129 on).
    // Otherwise they fold into a second row, as below 1000 (the title keeps its width).
    constexpr int minimumPosition = 120;
    constexpr int controlsWidth = 74 + 5 + 66 + 5 + 96 + 5 + 66 + 5 + minimumPosition + 5 + 112;
    // This comes to d - 570, while controlsWidth is 559, hence the 1129 above. The sums repeat the
    // widths cut below, so a changed button width must be changed here too.
    const int firstRowRoom = (d - 16) - 220 - 5 - (118 + 5 + 98 + 5 + 98 + 5);
    const bool oneRow = d >= 1000 && firstRowRoom >= controlsWidth;
    // Less the 6 at top and bottom, one row leaves 74 for the 71 needed. Folded leaves 98, so the
    // levels row at the end gets 22 instead of 24.
    t.area = takeBottom (content, oneRow ? 86 : 110);

    auto inner = t.area.reduced (8, 6);
    const int a = inner.getWidth();
    auto row1 = takeTop (inner, 42);

    // Below 1000 the title takes what 300 for the buttons leaves, but at least 120 and never more
    // than the row. With d = 600, a is 584 and the title is 284 wide.
    const int titleWidth = std::min (d >= 1000 ? 220 : std::max (120, a - 300), a);
    const int badgeBox = std::min (titleWidth, 30);
    t.songBadge = { inner.getX() + (badgeBox - 28) / 2, row1.getY() + (row1.getHeight() - 28) / 2, 28, 28 };

    // Name and subtitle are 22 + 20 = 42 high and don't shrink. In a lower row they move up by
    // half the shortfall, which keeps them centred: a row of 20 lifts them by 11.
    const int nameY = row1.getY() - (row1.getHeight() < 42 ? (42 - row1.getHeight()) / 2 : 0);
    t.songName = { inner.getX() + badgeBox + std::min (titleWidth - badgeBox, 7), nameY,
                   std::max (titleWidth - badgeBox - 7, 0), 22 };
    t.songSubtitle = t.songName.withY (t.songName.getBottom()).withHeight (20);

    auto rest = row1;
    takeLeft (rest, titleWidth);
    takeLeft (rest, 5);
    // Cut from the right edge inwards, so openAudio is the first of the three to narrow when space
    // is short.
    t.tempoLoop = centredIn (takeRight (rest, 118), row1, 24);
    takeRight (rest, 5);
    t.songs = centredIn (takeRight (rest, 98), row1, 24);
    takeRight (rest, 5);
    t.openAudio = centredIn (takeRight (rest, 98), row1, 24);
    takeRight (rest, 5);

    Rect controls;
    if (oneRow)
    {
        controls = centredIn (rest, row1, 24);
    }
    else
    {
        takeTop (inner, 5);
        controls = takeTop (inner, 24);
    }

    t.play = takeLeft (controls, 74);
    takeLeft (controls, 5);
    t.stop = takeLeft (controls, 66);
    takeLeft (controls, 5);
    t.record = takeLeft (controls, 96);
    takeLeft (controls, 5);
    t.takes = takeLeft (controls, 66);
    takeLeft (controls, 5);
    // The time comes off the right end before the position slider takes the remainder, so the
    // slider is the part that stretches.
    t.time = takeRight (controls, 112);
    takeRight (controls, 5);
    t.position = controls;

    takeTop (inner, 5);
    auto levels = takeTop (inner, 24);
    // Both halves are equal unless a - 5 is odd, when the right one is a pixel wider: 547 and 548
    // for a = 1100.
    auto left = takeLeft (levels, (a - 5) / 2);
    takeLeft (levels, 5);
    auto right = levels;

    t.drumsCaption = takeLeft (left, 64);
    takeLeft (left, 5);
    t.drumVolume = left;
    t.musicCaption = takeLeft (right, 64);
    takeLeft (right, 5);
    t.musicVolume = right;
}

void layOutInspector (Inspector& n)
{
    auto i = n.area.reduced (11, 10);
    const int w = i.getWidth();

    auto header = takeTop (i, 22);
    n.midiChip = takeRight (header, std::min (w / 2, 132));
    n.header = header;

    n.pieceName = takeTop (i, 28);
    n.pieceKind = takeTop (i, 16);

    takeTop (i, 5);
    const auto ruleRow = takeTop (i, 1);
    n.rule = { ruleRow.getX() + 4, ruleRow.getY(), std::max (w - 8, 0), ruleRow.getHeight() };
    takeTop (i, 8);

    n.forceCard = takeTop (i, 52);
    {
        const int v = std::max (w - 8, 0);
        Rect block { n.forceCard.getX() + 4, n.forceCard.getY() + 5, v,
                     std::clamp (n.forceCard.getHeight() - 5, 0, 42) };
        auto valueRow = takeTop (block, 17);
        n.forceValue = takeRight (valueRow, std::min (v, 96));
        n.forceCaption = valueRow;
        takeTop (block, 3);
        const auto barRow = takeTop (block, 5);
        n.forceBar = { n.forceCard.getX() + 9, barRow.getY(), std::max (v - 10, 0), barRow.getHeight() };
        takeTop (block, 2);
        n.soundStatus = block;
    }

    takeTop (i, 5);
    n.pedalStatus = takeTop (i, 16);

    takeTop (i, 4);
    n.compact = i.getHeight() < 212;

    auto bottom = takeBottom (i, 26);
    n.testVelocity = takeLeft (bottom, std::min (w / 2, 104));
    takeLeft (bottom, 5);
    n.testPiece = bottom;

    const int rowHeight = n.compact ? 35 : 40;
    const int captionHeight = n.compact ? 21 : 23;
    auto sliderRow = [&] (Rect& slider, Rect& caption)
    {
        slider = takeTop (i, rowHeight);
        if (! n.compact)
            takeTop (i, 2);
        caption = slider.withWidth (std::max (slider.getWidth() - 81, 0))
                      .withHeight (std::min (captionHeight, slider.getHeight()));
    };
    sliderRow (n.pitchSlider, n.pitchCaption);
    sliderRow (n.volumeSlider, n.volumeCaption);
    sliderRow (n.reverbSlider, n.reverbCaption);

    takeTop (i, 2);
    n.notesCaption = takeTop (i, 18);
    const auto notesRow = takeTop (i, 24);
    n.noteList = { notesRow.getX() + 4, notesRow.getY(), std::max (w - 4, 0), notesRow.getHeight() };

    // The piece's "Variaciones" below its notes, when the card keeps 6 px under it.
    takeTop (i, 8);
    if (i.getHeight() >= 18 + 26 + 6)
    {
        n.variationsCaption = takeTop (i, 18);
        const auto row = takeTop (i, 26);
        n.variations = row.withWidth (std::min (row.getWidth(), 200));
    }
}

void layOutKitArea (Layout& l, const Input& input)
{
    auto k = l.kitCardArea.reduced (11);
    const int kw = k.getWidth();

    auto row1 = takeTop (k, 24);
    Rect midiStrip;
    // The map buttons, with the module choice and "Pads" before them, share the first row
    // once it has room for all of them.
    if (kw >= 650 + moduleStripWidth)
    {
        const int stripWidth = 324 + moduleStripWidth;
        midiStrip = row1.withLeft (row1.getRight() - std::min (stripWidth, row1.getWidth()));
        row1 = row1.withWidth (std::max (kw - stripWidth - 5, 0));
    }
    else
    {
        takeTop (k, 5);
        midiStrip = takeTop (k, 24);
    }

    l.probarCaption = takeLeft (row1, 48);
    takeLeft (row1, 5);
    l.pieceSelector = takeLeft (row1, 96);
    takeLeft (row1, 5);
    l.listen = takeLeft (row1, 92);
    takeLeft (row1, 5);
    l.pedalCC4 = takeLeft (row1, 96);

    l.midiLogButton = takeRight (midiStrip, 94);
    takeRight (midiStrip, 5);
    l.restoreMap = takeRight (midiStrip, 112);
    takeRight (midiStrip, 5);
    l.learn = takeRight (midiStrip, 108);
    takeRight (midiStrip, 5);

    // What is left: "Módulo" and its choice, then "Pads"; the caption goes first when short.
    const int room = midiStrip.getWidth();
    l.padsButton = takeRight (midiStrip, std::min (room < 190 ? 48 : 64, room)); // narrower for the choice's sake
    takeRight (midiStrip, std::min (5, midiStrip.getWidth()));
    if (midiStrip.getWidth() >= 56 + 120)
    {
        l.moduleCaption = takeLeft (midiStrip, 52);
        takeLeft (midiStrip, 4);
    }
    l.moduleSelector = midiStrip.withWidth (std::min (midiStrip.getWidth(), 170));

    takeTop (k, 5);
    l.kitRule = takeTop (k, 1);
    takeTop (k, 6);

    auto bottom = takeBottom (k, 22);
    l.lastHit = takeRight (bottom, std::min (kw / 2, 235));
    l.statusLine = bottom.withWidth (std::max (bottom.getWidth() - 5, 0));
    takeBottom (k, 5);

    if (input.midiViewOn)
    {
        l.midiLogArea = takeBottom (k, std::min (k.getHeight() / 3, 140));
        takeBottom (k, 5);
        auto log = l.midiLogArea.reduced (5);
        auto header = takeTop (log, 23);
        l.midiClear = takeRight (header, 70);
        l.midiConnection = header.withWidth (std::max (header.getWidth() - 5, 0));
        l.midiLog = log;
    }

    l.kitViewSpace = k;
    l.kitViewArea = fitKitView (k, input.referenceView, input.photoAvailable, input.photoWidth, input.photoHeight);
}
} // namespace

Rect fitKitView (Rect space, bool referenceView, bool photoAvailable, int photoWidth, int photoHeight)
{
    const int w = space.getWidth();
    const int h = space.getHeight();

    if (referenceView && photoAvailable && photoWidth > 0 && photoHeight > 0)
    {
        if (w <= 0 || h <= 0)
            return {};

        // The smaller scale wins, so the whole photo fits. A 1600 x 900 photo in 800 x 600 scales
        // by 0.5 to 800 x 450, with 75 free above and below.
        const double s = std::min ((double) h / photoHeight, (double) w / photoWidth);
        // The 1e-9 keeps an exact fit (a space of the photo's proportions) from losing a
        // pixel to the rounding of the division.
        const int pw = std::max (1, (int) (photoWidth * s + 1.0e-9));
        const int ph = std::max (1, (int) (photoHeight * s + 1.0e-9));
        // The sizes are at least 1 for a very thin photo, and the limits here keep them within the
        // space.
        return space.withSizeKeepingCentre (std::min (pw, w), std::min (ph, h));
    }

    // Without a photo the area is up to twice as wide as high, and always full height: 800 x 300
    // gives 600 x 300, starting 100 in, while 500 x 300 is used whole.
    const int cw = std::min (h * 2, w);
    return { space.getX() + (w - cw) / 2, space.getY(), cw, h };
}

Layout compute (const Input& input)
{
    Layout l;

    auto content = Rect (0, 0, std::max (input.width, 0), std::max (input.height, 0)).reduced (12, 6);
    const int d = content.getWidth();

    layOutTopRow (l, content);

    takeTop (content, 8);
    // Cut before the transport, so the status row ends up beneath it.
    auto statusRow = takeBottom (content, 19);
    l.audioDeviceLine = takeLeft (statusRow, std::min (d / 3, 280));
    takeLeft (statusRow, 5);
    l.statusStrip = statusRow;
    l.statisticsFontSize = std::clamp ((float) statusRow.getWidth() / 65.0f, 9.0f, 14.0f);
    takeBottom (content, 4);

    layOutTransport (l.transport, content, d);

    auto main = content;
    takeBottom (main, 8);

    if (input.libraryShown && input.libraryExists)
    {
        // Sized from d, not from what is left of main. A page 1100 wide has d = 1076, so the
        // library gets 236 and the inspector 269, and opening the library takes its width from the
        // kit card.
        l.libraryArea = takeLeft (main, std::clamp ((int) (d * 0.22), 190, 280));
        takeLeft (main, 12);
        l.libraryPanel = l.libraryArea.reduced (11, 10);
    }

    l.inspector.area = takeRight (main, std::clamp ((int) (d * 0.25), 216, 300));
    takeRight (main, 12);
    layOutInspector (l.inspector);

    l.kitCardArea = main;
    layOutKitArea (l, input);

    const int statusTop = l.statusStrip.getY();
    auto& t = l.transport;
    // Runs last, when these boxes have their final places. Their sizes are fixed or widened by
    // expanded, so the take helpers' limits don't hold them in.
    for (auto* r : { &l.panelGroupArea, &t.songBadge, &t.songName, &t.songSubtitle })
        *r = above (*r, statusTop);
    return l;
}
} // namespace playlayout
