#include "app/StudioTabs.h"

#include "BinaryData.h"
#include "core/AppDataFolder.h"
#include "theme/Theme.h"
#include "ui/ControlCallbacks.h"

#include <cmath>

namespace
{
void fillOutlinedStrip (juce::Graphics& g, juce::Rectangle<int> area, float corner)
{
    using namespace studio;
    const auto r = area.toFloat ();
    g.setColour (juce::Colour (palette::well));
    g.fillRoundedRectangle (r, corner);

    const juce::Rectangle<float> edge (r.getX () + 0.5f, r.getY () + 0.5f, juce::jmax (r.getWidth () - 1.0f, 0.0f),
                                       juce::jmax (r.getHeight () - 1.0f, 0.0f));
    g.setColour (juce::Colour (palette::outline));
    g.drawRoundedRectangle (edge, corner, 1.0f);
}

/** Each pixel the mean of a 2 x 2 block (premultiplied, so edges stay clean). */
juce::Image halved (const juce::Image& source)
{
    const auto src = source.convertedToFormat (juce::Image::ARGB);
    juce::Image dst (juce::Image::ARGB, src.getWidth () / 2, src.getHeight () / 2, false);
    const juce::Image::BitmapData in (src, juce::Image::BitmapData::readOnly);
    juce::Image::BitmapData out (dst, juce::Image::BitmapData::writeOnly);

    for (int y = 0; y < dst.getHeight (); ++y)
    {
        for (int x = 0; x < dst.getWidth (); ++x)
        {
            int sum[4] = {};
            for (int dy = 0; dy < 2; ++dy)
            {
                for (int dx = 0; dx < 2; ++dx)
                {
                    const auto* p =
                        reinterpret_cast<const juce::PixelARGB*> (in.getPixelPointer (2 * x + dx, 2 * y + dy));
                    sum[0] += p->getAlpha ();
                    sum[1] += p->getRed ();
                    sum[2] += p->getGreen ();
                    sum[3] += p->getBlue ();
                }
            }
            auto* q = reinterpret_cast<juce::PixelARGB*> (out.getPixelPointer (x, y));
            q->setARGB ((juce::uint8) ((sum[0] + 2) / 4), (juce::uint8) ((sum[1] + 2) / 4),
                        (juce::uint8) ((sum[2] + 2) / 4), (juce::uint8) ((sum[3] + 2) / 4));
        }
    }
    return dst;
}

float glyphWidth (const juce::String& text, const juce::Font& font)
{
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, text, 0.0f, 0.0f);
    return glyphs.getBoundingBox (0, -1, true).getWidth ();
}
} // namespace

StudioTabs::StudioTabs ()
    : session (std::make_unique<SessionCore> ()), playPage (std::make_unique<PlayPage> (*session)),
      practicePage (std::make_unique<PracticePage> (*session, appdata::appDataFile (appdata::practiceHistoryFile)))
{
    // The takes window is the play page's; "Tomas" on the practice page opens the same one.
    practicePage->getTakesPanel ().onOpenList = [this] { playPage->openTakesWindow (); };
    logo = juce::ImageCache::getFromMemory (BinaryData::logo_png, BinaryData::logo_pngSize);
    for (auto step = logo; step.isValid () && step.getWidth () >= 64 && step.getHeight () >= 64;)
    {
        step = halved (step);
        logoSteps.push_back (step);
    }

    playTabButton.getProperties ().set ("studioStyle", 2);
    practiceTabButton.getProperties ().set ("studioStyle", 2);
    playTabButton.onClick = [this] { showPlayTab (true); };
    practiceTabButton.onClick = [this] { showPlayTab (false); };

    addAndMakeVisible (*playPage);
    addChildComponent (*practicePage);
    addAndMakeVisible (playTabButton);
    addAndMakeVisible (practiceTabButton);

    // These belong to the play page but live in the top bar.
    addAndMakeVisible (playPage->getAudioButton ());
    addAndMakeVisible (playPage->getMidiRefreshButton ());
    addAndMakeVisible (playPage->getMidiLabel ());
    addAndMakeVisible (playPage->getMidiDeviceSelector ());

    addMouseListener (&inputNudge, true);
    showPlayTab (true);
    setSize (1120, 660);
}

StudioTabs::~StudioTabs ()
{
    // Before either page goes: no control of the bar or the pages may act while they are
    // torn down (each page also cuts its own first).
    controlcallbacks::disconnect (*this);
    removeMouseListener (&inputNudge);
}

void StudioTabs::resized ()
{
    const auto layout = TopBarLayout::compute (getWidth (), getHeight ());

    playPage->setBounds (layout.page);
    practicePage->setBounds (layout.page);

    brandArea = layout.brand;
    tabStripArea = layout.tabStrip;
    midiChipArea = layout.midiChip;

    playTabButton.setBounds (layout.playTab);
    practiceTabButton.setBounds (layout.practiceTab);

    playPage->getAudioButton ().setBounds (layout.audioButton);
    playPage->getMidiRefreshButton ().setBounds (layout.midiRefreshButton);
    playPage->getMidiLabel ().setBounds (layout.midiLabel);
    playPage->getMidiDeviceSelector ().setBounds (layout.midiDeviceSelector);
}

void StudioTabs::showPlayTab (bool play)
{
    if (playTabActive && !play)
        playPage->leavingPlayTab ();

    playTabActive = play;
    playPage->setVisible (play);
    practicePage->setVisible (!play);

    auto& activeButton = play ? playTabButton : practiceTabButton;
    auto& otherButton = play ? practiceTabButton : playTabButton;
    activeButton.setColour (juce::TextButton::buttonColourId, juce::Colour (studio::palette::active));
    activeButton.setColour (juce::TextButton::textColourOffId, juce::Colour (studio::palette::text));
    otherButton.setColour (juce::TextButton::buttonColourId, juce::Colour (0x00000000));
    otherButton.setColour (juce::TextButton::textColourOffId, juce::Colour (studio::palette::textDim));

    repaint ();
}

void StudioTabs::paint (juce::Graphics& g)
{
    using namespace studio;
    g.fillAll (juce::Colour (palette::windowBackground));
    g.setColour (juce::Colour (palette::headerBackground));
    g.fillRect (0, 0, getWidth (), juce::jmin (getHeight (), TopBarLayout::headerHeight));

    paintWordMark (g);

    fillOutlinedStrip (g, tabStripArea, 9.0f);
    if (midiChipArea.getWidth () > 0 && midiChipArea.getHeight () > 0)
        fillOutlinedStrip (g, midiChipArea, 6.0f);

    g.setColour (juce::Colour (palette::rule));
    g.fillRect (0, 49, getWidth (), 1);
}

const juce::Image& StudioTabs::logoForPixelSize (float pixels) const
{
    // The smallest copy that still has at least as many pixels as the target.
    for (auto it = logoSteps.rbegin (); it != logoSteps.rend (); ++it)
        if ((float)it->getWidth () >= pixels)
            return *it;
    return logo;
}

void StudioTabs::paintWordMark (juce::Graphics& g)
{
    using namespace studio;
    const auto& b = brandArea;

    if (logo.isValid ())
    {
        const float x = (float)b.getX () + (b.getWidth () < 36 ? (float)(b.getWidth () - 36) / 2.0f : 0.0f);
        const float y = (float)b.getY () + (float)(b.getHeight () - 36) / 2.0f;
        g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
        g.drawImage (logo, {x, y, 36.0f, 36.0f}, juce::RectanglePlacement::centred);
    }

    const auto boldFont = textFont (22.0f, "Bold");
    const auto plainFont = textFont (22.0f);

    int rest = b.getWidth () - juce::jmin (b.getWidth (), 36);
    int x = b.getX () + juce::jmin (b.getWidth (), 36);
    const int gap = juce::jmin (rest, 10);
    x += gap;
    rest -= gap;

    const int firstW = juce::jmin (rest, (int)std::ceil (glyphWidth ("Tiskalon", boldFont)) + 1);
    g.setColour (juce::Colour (palette::text));
    g.setFont (boldFont);
    g.drawText ("Tiskalon", juce::Rectangle<int> (x, b.getY (), firstW, b.getHeight ()),
                juce::Justification::centredLeft, false);
    x += firstW;
    rest -= firstW;

    const int gap2 = juce::jmin (rest, 3);
    x += gap2;
    rest -= gap2;
    g.setColour (juce::Colour (palette::textDim));
    g.setFont (plainFont);
    g.drawText ("Studio", juce::Rectangle<int> (x, b.getY (), rest, b.getHeight ()), juce::Justification::centredLeft,
                false);
}
