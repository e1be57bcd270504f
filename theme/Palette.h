#pragma once

#include <juce_core/juce_core.h>

/** The application's dark palette, one named role per colour. Components and
    the theme take their colours from here rather than carrying hex values. */
namespace studio::palette
{
inline constexpr juce::uint32 windowBackground = 0xFF1B1B1D; // window, pages, greyed-out faces
inline constexpr juce::uint32 headerBackground = 0xFF202022; // top bar, menus, cards
inline constexpr juce::uint32 widgetBackground = 0xFF2A2A2D; // button faces
inline constexpr juce::uint32 well = 0xFF111113;             // chips, wells, input fields
inline constexpr juce::uint32 listBackground = 0xFF121214;
inline constexpr juce::uint32 rule = 0xFF2B2B2E;    // separator lines
inline constexpr juce::uint32 outline = 0xFF363639; // outlines, hover fill
inline constexpr juce::uint32 hoverOutline = 0xFF505054;
inline constexpr juce::uint32 active = 0xFF3B3B3E; // selected tab, highlighted fill
inline constexpr juce::uint32 track = 0xFF424245;  // slider tracks, scroll thumbs
inline constexpr juce::uint32 focus = 0xFF929299;  // focus outline, default fill
inline constexpr juce::uint32 textDim = 0xFFBCBCC2;
inline constexpr juce::uint32 text = 0xFFF2F2F3;
inline constexpr juce::uint32 light = 0xFFF7F7F7;   // face of primary buttons, thumbs
inline constexpr juce::uint32 ink = 0xFF18181A;     // dark text on light or yellow faces
inline constexpr juce::uint32 learn = 0xFFFFD65A;   // MIDI learn in progress
inline constexpr juce::uint32 gold = 0xFFCC9C72;    // stars and cymbals
inline constexpr juce::uint32 cyan = 0xFF20B9D4;    // MIDI connected, position, soft hits
inline constexpr juce::uint32 red = 0xFFD66565;     // MIDI not connected
inline constexpr juce::uint32 pink = 0xFFDE397C;    // volume sliders
inline constexpr juce::uint32 hotPink = 0xFFED518E; // hard hits
inline constexpr juce::uint32 early = 0xFF5AA9FF;   // timing: ahead of the click
inline constexpr juce::uint32 late = 0xFFFF9F43;    // timing: behind the click
inline constexpr juce::uint32 onTime = 0xFF6FD08C;  // timing: within 10 ms

/** One colour per kit piece (PieceId order), apart from each other on the dark pages. */
inline constexpr juce::uint32 pieceColours[10] = {
    0xFFCC9C72, // crash1
    0xFFE8C547, // crash2
    0xFF20B9D4, // hihat
    0xFF8E9BFF, // ride
    0xFF7ED957, // tom1
    0xFF3FBF9F, // tom2
    0xFFED518E, // snare
    0xFFB5E86B, // tom3
    0xFFFF8A3D, // kick
    0xFFB98CFF, // pedal
};
} // namespace studio::palette
