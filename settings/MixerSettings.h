#pragma once

#include "engine/MixValues.h"

#include <juce_core/juce_core.h>

/** "mixer-v5.xml": one `Kit` entry per kit key under a `Mixer` root, each with ten
    `Channel` elements. Message thread only. */
class MixerSettings
{
public:
    /** Stores the default of every mix value, one atomic at a time. */
    static void resetToDefaults (MixValues mix) noexcept;

    /** Resets the mix, then applies every entry of the file whose "kit" attribute equals
        kitKey exactly, in document order. Values out of range are clamped; decimals that
        are not finite take their default (gain and pan are clamped instead). A missing or
        malformed file leaves the defaults. */
    static void load (const juce::File& file, const juce::String& kitKey, MixValues mix);

    /** Replaces the entries of kitKey (whatever their tag) by a fresh `Kit` element at the
        end, keeping the other kits' entries, and writes the whole file. A file that cannot
        be read, or whose root is not `Mixer`, is kept as a ".bak" copy and replaced by a
        new document. Returns whether the file was written. */
    static bool save (const juce::File& file, const juce::String& kitKey, MixValues mix);

    /** The mix of kitKey in a document: the defaults, then every entry of it applied. No
        document (a missing or malformed file) gives the defaults. */
    static MixState read (const juce::XmlElement* document, const juce::String& kitKey);

    /** A document read from a mixer file as save (file, document, ...) carries it over: a
        fresh root when it could not be read or its root is another. */
    static std::unique_ptr<juce::XmlElement> documentToKeep (std::unique_ptr<juce::XmlElement> read);

    /** Replaces the entries of kitKey in document (kept by the caller between saves, so a
        save never reads the file again) by a fresh `Kit` element for mix, and writes it. */
    static bool save (const juce::File& file, juce::XmlElement& document, const juce::String& kitKey,
                      const MixState& mix);

    /** Applies, in document order, every child of the document's root whose "kit"
        attribute equals kitKey, over the current values (no reset). */
    static void applyDocument (const juce::XmlElement& document, const juce::String& kitKey, MixState& mix);
    static void applyDocument (const juce::XmlElement& document, const juce::String& kitKey, MixValues mix);

    /** The `Kit` element for the values, as save appends it. */
    static std::unique_ptr<juce::XmlElement> createKitElement (const juce::String& kitKey, const MixState& mix);
    static std::unique_ptr<juce::XmlElement> createKitElement (const juce::String& kitKey, MixValues mix);

    /** A per-kit settings file read for a save: its document (a fresh root when it cannot be
        read or its root is another) without the entries of kitKey, whatever their tag. */
    static std::unique_ptr<juce::XmlElement> documentWithoutKit (const juce::File& file, const juce::Identifier& root,
                                                                 const juce::String& kitKey);

    /** Removes the entries of kitKey, whatever their tag. */
    static void removeKit (juce::XmlElement& document, const juce::String& kitKey);

    /** Applies the `Channel` children of one kit entry. */
    static void applyKitElement (const juce::XmlElement& kitElement, MixState& mix);
    static void applyKitElement (const juce::XmlElement& kitElement, MixValues mix);
};
