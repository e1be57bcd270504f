/*
 * Tests the kit picture from its geometry up to its pixels. The first tests call free functions
 * and the mask lookup with chosen areas, points, notes and times, so each rule can be checked by
 * arithmetic. The last ones paint a whole view into an image and compare a piece's mean colour
 * with that of an idle picture. That part relies on the mask lookup to know which pixels belong to
 * which piece, so a fault in the lookup would show up there as well. Tests that lay out or paint
 * text install the application's theme first.
 */
#include "ui/KitView.h"

#include "theme/Theme.h"

#include <gtest/gtest.h>

// The kit picture's rules: hit tests on the embedded masks, chip placement, glow and
// pedal overlays, and what a paint puts on the pixels.
namespace
{
using kitview::chipAnchors;

// Anchors are fractions of the area, so the same table serves at any size or offset.
juce::Point<float> anchorIn (juce::Rectangle<int> area, PieceId id)
{
    return { (float) area.getX() + (float) area.getWidth() * chipAnchors[id].ax,
             (float) area.getY() + (float) area.getHeight() * chipAnchors[id].ay };
}

/** Ten transparent 16 x 9 masks with the given alphas at pixel (4, 2). */
ReferenceKit::Masks masksWithAlphaAt42 (const std::array<int, piece::count>& alphas)
{
    ReferenceKit::Masks masks;
    for (size_t i = 0; i < masks.size(); ++i)
    {
        // Each mask gets an image of its own; JUCE images share their pixels when copied, so one
        // image reused here would give all masks the same alpha.
        masks[i] = juce::Image (juce::Image::ARGB, 16, 9, true);
        // The cast selects the overload that takes alpha as a byte from 0 to 255 rather than as a
        // float from 0 to 1.
        masks[i].setPixelAt (4, 2, juce::Colours::white.withAlpha ((juce::uint8) alphas[i]));
    }
    return masks;
}

juce::Image photo16x9()
{
    return juce::Image (juce::Image::RGB, 16, 9, true);
}

struct KitViewFonts : ::testing::Test
{
    KitViewFonts() { juce::LookAndFeel::setDefaultLookAndFeel (&theme); }
    // JUCE keeps a bare pointer to the default look and feel. This body runs before the theme
    // member is destroyed, so the pointer is cleared while the theme still exists.
    ~KitViewFonts() override { juce::LookAndFeel::setDefaultLookAndFeel (nullptr); }
    studio::Theme theme;
};
} // namespace

TEST (KitViewMasks, EveryAnchorHitsItsOwnPieceOnTheEmbeddedMasks)
{
    const ReferenceKit kit;
    ASSERT_TRUE (kit.isAvailable());
    EXPECT_EQ (kit.getPhoto().getWidth(), 1344);
    EXPECT_EQ (kit.getPhoto().getHeight(), 756);

    // The photo's own size, the smallest design size and an offset, odd-sized area.
    for (const juce::Rectangle<int> area :
         { juce::Rectangle<int> (0, 0, 1344, 756), juce::Rectangle<int> (133, 40, 533, 300),
           juce::Rectangle<int> (7, 211, 801, 451) })
        for (PieceId id = 0; id < piece::count; ++id)
            EXPECT_EQ (kit.maskHitTest (area, anchorIn (area, id)), id) << area.toString() << " piece " << id;
}

TEST (KitViewMasks, OutsideTheAreaOrOnTheBackdropIsNoPiece)
{
    const ReferenceKit kit;
    const juce::Rectangle<int> area (100, 50, 533, 300);

    // The right and bottom edges are exclusive: x = 100 + 533 = 633 and y = 50 + 300 = 350 are
    // already outside. The other two points lie just beyond the left and top edges.
    for (const auto point : { juce::Point<float> (633.0f, 200.0f), juce::Point<float> (99.9f, 200.0f),
                              juce::Point<float> (300.0f, 350.0f), juce::Point<float> (300.0f, 49.5f) })
        EXPECT_EQ (kit.maskHitTest (area, point), piece::none) << point.toString();

    EXPECT_EQ (kit.maskHitTest (area, { 110.0f, 60.0f }), piece::none); // the curtain, top left
    // An empty area must give no piece instead of dividing by its zero width or height.
    EXPECT_EQ (kit.maskHitTest ({}, { 0.0f, 0.0f }), piece::none);
}

TEST (KitViewMasks, OverlapPicksTheMostOpaqueAndTiesTheLowerPiece)
{
    struct Case
    {
        const char* what;
        std::array<int, piece::count> alphas;
        PieceId expected;
    };
    const Case cases[] = {
        { "higher alpha wins over a lower id", { 0, 0, 120, 0, 0, 0, 0, 200, 0, 0 }, piece::tom3 },
        { "equal alpha: the lower id", { 0, 0, 0, 0, 180, 0, 180, 0, 0, 0 }, piece::tom1 },
        { "alpha 95 does not count", { 0, 0, 0, 0, 0, 0, 0, 0, 95, 0 }, piece::none },
        { "alpha 96 counts", { 0, 0, 0, 0, 0, 0, 0, 0, 96, 0 }, piece::kick },
    };

    for (const auto& c : cases)
    {
        // All alphas sit on the same mask pixel, so the choice depends on opacity and piece number
        // alone.
        const ReferenceKit kit (photo16x9(), masksWithAlphaAt42 (c.alphas));
        // Pixel (4, 2) of a 16 x 9 mask stretched over 160 x 90 starting at (10, 20).
        EXPECT_EQ (kit.maskHitTest ({ 10, 20, 160, 90 }, { 10.0f + 45.0f, 20.0f + 25.0f }), c.expected) << c.what;
        EXPECT_EQ (kit.maskHitTest ({ 10, 20, 160, 90 }, { 10.0f + 35.0f, 20.0f + 25.0f }), piece::none) << c.what;
    }
}

TEST (KitViewMasks, AvailabilityNeedsEveryImageWithThePhotosProportions)
{
    const std::array<int, piece::count> opaque { 255, 255, 255, 255, 255, 255, 255, 255, 255, 255 };
    struct Case
    {
        const char* what;
        int mask, width, height; // mask to replace (-1 none) and its size (0 = invalid image)
        bool photoValid, available;
    };
    const Case cases[] = {
        { "all present", -1, 0, 0, true, true },
        { "a mask twice the photo's size, same proportions", 3, 32, 18, true, true },
        { "no photo", -1, 0, 0, false, false },
        { "one mask missing", 9, 0, 0, true, false },
        { "one mask of other proportions", 0, 16, 10, true, false },
    };

    for (const auto& c : cases)
    {
        auto masks = masksWithAlphaAt42 (opaque);
        // Replaces a single image, so a failing case points to that image. Sizes may differ from
        // the photo's if the proportions agree: 32 x 18 passes and 16 x 10 does not.
        if (c.mask >= 0)
            masks[(size_t) c.mask] =
                c.width > 0 ? juce::Image (juce::Image::ARGB, c.width, c.height, true) : juce::Image();
        const ReferenceKit kit (c.photoValid ? photo16x9() : juce::Image(), masks);
        EXPECT_EQ (kit.isAvailable(), c.available) << c.what;
        if (! c.available)
        {
            // The masks that remain are opaque at this very point, so a kit that skipped the
            // availability check would report a piece.
            EXPECT_EQ (kit.maskHitTest ({ 0, 0, 16, 9 }, { 4.5f, 2.5f }), piece::none) << c.what;
        }

        // The view receives a copy and must report the same availability as the kit it was built
        // from.
        const KitView view { ReferenceKit (kit) };
        EXPECT_EQ (view.isReferenceKitAvailable(), c.available) << c.what;
    }
}

TEST_F (KitViewFonts, ChipsStayInTheAreaAndTheRackTomsOnTheirSideOfTheMiddle)
{
    // Long note lists make the tom chips wide, which is when the middle rule matters.
    MidiMap crowded = defaultMidiMap();
    for (int note : { 60, 61, 62, 63, 64, 65 })
    {
        // The extra notes are put on channels 1 and 2 and add to the default ones, so both tom
        // chips have more to show than fits easily.
        crowded[mapKey (1, note)] = piece::tom1;
        crowded[mapKey (2, note)] = piece::tom2;
    }

    for (const auto& map : { defaultMidiMap(), crowded })
    {
        for (const juce::Rectangle<int> area :
             { juce::Rectangle<int> (0, 0, 533, 300), juce::Rectangle<int> (40, 17, 800, 450),
               juce::Rectangle<int> (0, 0, 1344, 756), juce::Rectangle<int> (5, 5, 260, 146) })
        {
            // The dividing line lies slightly right of the centre, at 0.505 of the width. Each tom
            // chip must stay on its own side, which also keeps the two from overlapping.
            const float middle = (float) area.getX() + (float) area.getWidth() * 0.505f;
            const auto tom1 = kitview::chipBounds (area, piece::tom1, map);
            const auto tom2 = kitview::chipBounds (area, piece::tom2, map);
            EXPECT_LE ((float) tom1.getRight(), middle) << area.toString();
            EXPECT_GE ((float) tom2.getX(), middle) << area.toString();
            EXPECT_FALSE (tom1.intersects (tom2)) << area.toString();

            for (PieceId id = 0; id < piece::count; ++id)
            {
                const auto chip = kitview::chipBounds (area, id, map);
                EXPECT_TRUE (area.contains (chip)) << area.toString() << " piece " << id << " " << chip.toString();
                // A chip may take 22 percent of the width but is always allowed 62 pixels: at
                // width 260 the share is only 57, so 62 applies, while at 800 the limit is 176.
                EXPECT_LE (chip.getWidth(), juce::jmax (62, (int) ((float) area.getWidth() * 0.22f))) << id;
            }
        }
    }

    // At the photo's size a chip is fs + 10 high, with fs = clamp (w / 45, 14, 16).
    EXPECT_EQ (kitview::chipBounds ({ 0, 0, 1344, 756 }, piece::snare, defaultMidiMap()).getHeight(), 26);
    EXPECT_EQ (kitview::chipBounds ({ 0, 0, 533, 300 }, piece::snare, defaultMidiMap()).getHeight(), 24);
    EXPECT_TRUE (kitview::chipBounds ({}, piece::snare, defaultMidiMap()).isEmpty());
}

TEST (KitViewNotes, ChipAndClassicNoteListsWithNotesOnTwoChannels)
{
    MidiMap map;
    map[mapKey (10, 46)] = piece::hihat;
    map[mapKey (10, 42)] = piece::hihat;
    map[mapKey (1, 42)] = piece::hihat; // the same note on another channel
    map[mapKey (2, 26)] = piece::hihat;
    map[mapKey (10, 38)] = piece::snare;

    // Note 42 sits on two channels but appears once, and the list is sorted by note, not by
    // channel.
    EXPECT_EQ (kitview::mappedNotesText (map, piece::hihat, "-"), "26-42-46");
    EXPECT_EQ (kitview::mappedNotesText (map, piece::snare, "-"), "38");
    // The chip's list is empty for an unmapped piece; any placeholder wording is left to the
    // caller.
    EXPECT_EQ (kitview::mappedNotesText (map, piece::ride, "-"), "");
    // The classic view lists every key in key order: channel 1, 2, then 10.
    EXPECT_EQ (kitview::classicNotesText (map, piece::hihat), "42 26 42 46");
    EXPECT_EQ (kitview::classicNotesText (map, piece::ride), "");
}

TEST_F (KitViewFonts, HiHatChipShowsBothNotesWhenTheyFitElseTheFirstAndAPlus)
{
    const auto map = defaultMidiMap(); // 42 and 46 on channel 10
    const auto notes = kitview::mappedNotesText (map, piece::hihat, "-");
    ASSERT_EQ (notes, "42-46");

    struct Case
    {
        int areaWidth;
        const char* expected;
    };
    for (const auto& c : { Case { 1344, "42-46" }, Case { 533, "42-46" }, Case { 300, "42+" } })
    {
        const juce::Rectangle<int> area (0, 0, c.areaWidth, c.areaWidth * 9 / 16);
        const auto chip = kitview::chipBounds (area, piece::hihat, map);
        // The text area is the chip less 4 pixels at each side and 1 at top and bottom.
        const juce::Rectangle<int> text (chip.getX() + 4, chip.getY() + 1, chip.getWidth() - 8, chip.getHeight() - 2);
        const auto fonts = kitview::chipFonts (area.getWidth());
        const auto layout = kitview::layOutChipText (text, "Hi-hat", notes, fonts);

        EXPECT_EQ (layout.notes, c.expected) << c.areaWidth;
        EXPECT_TRUE (text.contains (layout.nameArea)) << c.areaWidth;
        EXPECT_TRUE (text.contains (layout.notesArea)) << c.areaWidth;
        EXPECT_LE (layout.nameArea.getRight(), layout.notesArea.getX()) << c.areaWidth;
        // The notes get at most 45 percent of the text width after a gap of 4, in whole pixels. At
        // area width 300 a chip of 66 leaves 58 for text, so the notes have (58 - 4) * 45 / 100 =
        // 24 pixels at most and shrink to the first one and a plus.
        EXPECT_LE (layout.notesArea.getWidth(), juce::jmax (1, (text.getWidth() - 4) * 45 / 100)) << c.areaWidth;
    }

    // Without notes the name has the whole text area.
    const juce::Rectangle<int> text (10, 10, 80, 20);
    const auto bare = kitview::layOutChipText (text, "Ride", "", kitview::chipFonts (1344));
    EXPECT_EQ (bare.nameArea, text);
    EXPECT_TRUE (bare.notesArea.isEmpty());
}

TEST (KitViewGlow, FadesOverItsWindowForDrumsAndCymbals)
{
    struct Case
    {
        PieceId id;
        double sinceHitMs;
        int velocity;
        float alpha;
    };
    // The hit time must not be 0, because 0 stands for a piece that was never hit.
    const double hitAt = 10000.0;
    // Alpha is (0.23 + 0.5 * velocity / 127) times the part of the window still left. Drums fade
    // over 180 ms and cymbals over 320: a full-velocity kick starts at 0.73 and has 0.365 after 90
    // ms, a crash reaches the same value after 160 ms. At the window's end the glow is exactly
    // zero.
    const Case cases[] = {
        { piece::kick, 0.0, 127, 0.73f },
        { piece::kick, 90.0, 127, 0.365f },
        { piece::kick, 179.0, 127, 0.73f / 180.0f },
        { piece::kick, 180.0, 127, 0.0f },
        { piece::snare, 0.0, 0, 0.23f + 0.5f / 127.0f }, // velocity clamped to 1
        { piece::crash1, 0.0, 127, 0.73f },
        { piece::crash1, 160.0, 127, 0.365f },
        { piece::crash1, 250.0, 64, (64.0f / 127.0f * 0.5f + 0.23f) * 70.0f / 320.0f },
        { piece::crash1, 320.0, 127, 0.0f },
        { piece::ride, -5.0, 127, 0.0f }, // a time stamp from the future
    };

    for (const auto& c : cases)
    {
        const auto glow = kitview::hitGlow (c.id, hitAt, c.velocity, hitAt + c.sinceHitMs);
        EXPECT_NEAR (glow.alpha, c.alpha, 1e-5f) << c.id << " at " << c.sinceHitMs;
        // Level and alpha must go to zero together, so code that looks at either one agrees on
        // whether a piece is lit.
        EXPECT_EQ (glow.level > 0.0f, c.alpha > 0.0f) << c.id << " at " << c.sinceHitMs;
    }

    // Only 50 ms have passed, which would still glow; the zero time stamp alone turns it off.
    EXPECT_EQ (kitview::hitGlow (piece::kick, 0.0, 127, 50.0).alpha, 0.0f); // never hit
}

TEST (KitViewPedal, OverlayFromOpenToPressedOnlyWithCC4AndAValue)
{
    // The overlay grows from 0.08 with the pedal open to 0.30 fully pressed, so even an open pedal
    // is faintly tinted. No value is a separate result from position 0, which is why the function
    // returns an optional.
    EXPECT_NEAR (*kitview::pedalOverlayAlpha (true, 0), 0.08f, 1e-6f);
    EXPECT_NEAR (*kitview::pedalOverlayAlpha (true, 127), 0.30f, 1e-6f);
    EXPECT_FALSE (kitview::pedalOverlayAlpha (true, -1).has_value());
    EXPECT_FALSE (kitview::pedalOverlayAlpha (false, 127).has_value());
}

TEST (KitViewClassic, ClickInsideACircleSelectsItJustOutsideNothing)
{
    const juce::Rectangle<int> area (20, 10, 600, 300);
    const auto& kick = pieceTable[piece::kick];
    // The radius is a fraction scaled by the area's height here, while the centre below scales by
    // width and height separately. Circles therefore stay round in an area twice as wide as it is
    // high.
    const float r = 300.0f * kick.radius;
    const juce::Point<float> centre (20.0f + 600.0f * kick.x, 10.0f + 300.0f * kick.y);

    EXPECT_EQ (kitview::classicPieceAt (area, centre), piece::kick);
    EXPECT_EQ (kitview::classicPieceAt (area, centre + juce::Point<float> (r - 1.0f, 0.0f)), piece::kick);
    // Inside the circle's square, outside the circle.
    EXPECT_EQ (kitview::classicPieceAt (area, centre + juce::Point<float> (r * 0.75f, r * 0.75f)), piece::none);
    EXPECT_EQ (kitview::classicPieceAt ({}, centre), piece::none);
}

//==============================================================================
namespace
{
struct KitViewPaint : KitViewFonts
{
    KitViewPaint()
    {
        // The photo is scaled up front for this area, since the paint helper below is const and
        // works with the view as prepared here.
        view.updateScaledPhoto (area);
        for (int y = 0; y < area.getHeight(); ++y)
            for (int x = 0; x < area.getWidth(); ++x)
                if (const auto id = view.getReferenceKit().maskHitTest (area, { (float) x + 0.5f, (float) y + 0.5f });
                    id >= 0)
                    pixelsOf[(size_t) id].push_back ({ x, y });
    }

    juce::Image paint (const KitViewState& state) const
    {
        juce::Image image (juce::Image::RGB, area.getWidth(), area.getHeight(), true);
        juce::Graphics g (image);
        view.paint (g, area, state);
        return image;
    }

    // The state points to the fixture's arrays and map instead of copying them. Changing a hit
    // time therefore affects states built earlier too, and the fixture must outlive them.
    KitViewState state (bool referenceView = true)
    {
        KitViewState s;
        s.referenceView = referenceView;
        s.selected = piece::crash1;
        s.nowMs = 50000.0;
        s.lastHitTime = &hitTime;
        s.lastHitVelocity = &hitVelocity;
        s.midiMap = &map;
        return s;
    }

    /** The mean colour of the piece's pixels (those its mask claims). */
    juce::Colour at (const juce::Image& image, PieceId id) const
    {
        float r = 0.0f, g = 0.0f, b = 0.0f;
        for (const auto p : pixelsOf[(size_t) id])
        {
            const auto c = image.getPixelAt (p.x, p.y);
            r += c.getFloatRed();
            g += c.getFloatGreen();
            b += c.getFloatBlue();
        }
        // The minimum of one avoids a division by zero for a piece that claims no pixels; its mean
        // is then black.
        const auto n = (float) juce::jmax ((size_t) 1, pixelsOf[(size_t) id].size());
        return juce::Colour::fromFloatRGBA (r / n, g / n, b / n, 1.0f);
    }

    // Exactly half the photo's size in each direction, so the proportions are kept.
    const juce::Rectangle<int> area { 0, 0, 672, 378 };
    KitView view;
    std::array<double, piece::count> hitTime {};
    std::array<int, piece::count> hitVelocity {};
    MidiMap map = defaultMidiMap();
    std::array<std::vector<juce::Point<int>>, piece::count> pixelsOf;
};

// The sum of the three channels, from 0 for black to 3 for white; the margins in the tests below
// are on that scale.
float brightness (juce::Colour c)
{
    return c.getFloatRed() + c.getFloatGreen() + c.getFloatBlue();
}
} // namespace

TEST_F (KitViewPaint, ReferenceViewLightsHitsPedalAndTheLearnTargetOnTheirPieces)
{
    const auto idle = paint (state());

    // The same instant as the state's clock, so the glow is at its strongest.
    hitTime[piece::snare] = 50000.0;
    hitVelocity[piece::snare] = 127;
    const auto hit = paint (state());
    // The glow is bright and warm.
    const auto warmth = [] (juce::Colour c) { return c.getFloatRed() - c.getFloatBlue(); };
    EXPECT_GT (brightness (at (hit, piece::snare)), brightness (at (idle, piece::snare)) + 0.3f);
    EXPECT_GT (warmth (at (hit, piece::snare)), warmth (at (idle, piece::snare)) + 0.05f);
    EXPECT_EQ (at (hit, piece::tom3), at (idle, piece::tom3)); // nothing else changes
    // Back to never hit, so the snare's glow does not leak into the pictures painted next.
    hitTime[piece::snare] = 0.0;

    // The pedal shows only while "Pedal CC4" is on and a value has come.
    auto pedal = state();
    pedal.pedalPosition = 127;
    // A position alone changes nothing while the switch is off, so the picture must equal the idle
    // one there.
    EXPECT_EQ (at (paint (pedal), piece::pedal), at (idle, piece::pedal));
    pedal.pedalCC4 = true;
    EXPECT_GT (brightness (at (paint (pedal), piece::pedal)), brightness (at (idle, piece::pedal)) + 0.04f);

    // Learning with Tarola selected: the snare turns amber (more red than blue), and the
    // selection's light overlay is not drawn on crash 1 any more.
    auto learning = state();
    learning.selected = piece::snare;
    learning.learnActive = true;
    const auto amber = at (paint (learning), piece::snare);
    EXPECT_GT (amber.getFloatRed() - amber.getFloatBlue(),
               at (idle, piece::snare).getFloatRed() - at (idle, piece::snare).getFloatBlue() + 0.15f);
    // Learning is off for this pair, and the two pictures differ only in which piece is selected,
    // so the brighter crash can come only from the selection overlay.
    learning.selected = piece::crash1;
    learning.learnActive = false;
    const auto selected = paint (learning);
    learning.selected = piece::snare;
    const auto elsewhere = paint (learning);
    EXPECT_GT (brightness (at (selected, piece::crash1)), brightness (at (elsewhere, piece::crash1)));
}

TEST_F (KitViewPaint, ClassicViewLightsAHitCircle)
{
    const auto idle = paint (state (false));
    // A hit 100 ms old is well inside the 180 ms window, so the circle must still be clearly lit.
    hitTime[piece::kick] = 50000.0 - 100.0;
    const auto hit = paint (state (false));
    // A single pixel is sampled, 20 above the circle's centre, with the table's fractions scaled
    // by the picture's 672 x 378.
    const juce::Point<int> kick ((int) (672.0f * pieceTable[piece::kick].x),
                                 (int) (378.0f * pieceTable[piece::kick].y) - 20);
    EXPECT_GT (brightness (hit.getPixelAt (kick.x, kick.y)), brightness (idle.getPixelAt (kick.x, kick.y)) + 0.5f);

    hitTime[piece::kick] = 50000.0 - 180.0; // the classic view lights every piece for 180 ms
    EXPECT_EQ (paint (state (false)).getPixelAt (kick.x, kick.y), idle.getPixelAt (kick.x, kick.y));
}
