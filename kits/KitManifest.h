#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

/** "kit-layers-v1.xml" beside a kit's samples: the velocity layers of each piece with their
    ranges and the files of each layer, for kits that have more than the three layer
    folders say (an imported kit). The layer folders stay as they are, so a program that
    reads only them still plays the kit; with the manifest, the pieces it names play from
    it instead.

    <KitLayers version="1">
      <Piece slot="snare" variations="alternate">
        <Layer lovel="1" hivel="16"><Sample file="snare/soft/01.wav"/></Layer>
      </Piece>
      <Piece slot="snare" zone="rim"><Layer><Sample file="snare/rim/medium/01.wav"/></Layer></Piece>
      <Piece slot="crash2" choice="level" chokes="crash1" choketime="68">
        <Layer level="0.42"><Sample file="crash2/medium/001.wav"/></Layer>
      </Piece>
    </KitLayers>

    Any thread; nothing here touches the disk except readManifest. */
namespace kits
{
inline constexpr const char* manifestFileName = "kit-layers-v1.xml";

/** Limits of what a manifest may ask for; more is cut off there. */
inline constexpr juce::int64 maxManifestBytes = 4 * 1024 * 1024;
inline constexpr int maxManifestLayers = 128;      // per piece
inline constexpr int maxManifestVariations = 256;  // per layer
inline constexpr int maxManifestFiles = 8192;      // in all
inline constexpr int maxManifestPathLength = 1024; // characters
inline constexpr float maxChokeMilliseconds = 2000.0f;

struct ManifestLayer
{
    int loVel = 1, hiVel = 127;
    float level = 0.0f; // a piece chosen by level: this layer's, above 0
    juce::StringArray files; // relative to the kit folder, with '/'
};

struct ManifestPiece
{
    int slot = -1;          // SoundSlot, or with zone="rim" ... a zone's place (slot::ofZone)
    int variationMode = -1; // a variation::Mode, -1 when the kit does not say
    bool byLevel = false;   // choice="level": layers by their level, not by velocity range
    std::vector<ManifestLayer> layers;
    std::vector<int> chokes; // chokes="crash1 ride": the slots a hit of this piece chokes
    float chokeMilliseconds = 0.0f; // choketime="68": how long those fade; 0 for the engine's own
};

struct KitManifest
{
    std::vector<ManifestPiece> pieces; // one per slot at most, in file order
};

/** Reads manifest text: pieces with an unknown or repeated slot and layers without files
    are left out, velocities clamped to 1..127 (hivel at least lovel), the limits above
    applied. Nothing when the text is not such a document. */
std::optional<KitManifest> parseManifest (const juce::String& text);

/** The kit folder's manifest, nothing when it has none (or an unreadable one). */
std::optional<KitManifest> readManifest (const juce::File& kitFolder);

/** The manifest as text, as parseManifest reads it. */
juce::String manifestText (const KitManifest& manifest);
} // namespace kits
