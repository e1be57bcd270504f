#pragma once

#include <juce_core/juce_core.h>

#include <optional>

/** Low-level reading and writing shared by every settings and preset file.

    A file is never written in place: the new content goes to a temporary file in the
    same folder, which then replaces the target in one rename, so a crash or a full disk
    mid-write leaves the previous file intact rather than a truncated one. Saves go
    through settingswriter, off the message thread while the application runs; the
    readers here see a save that is still on its way. */
namespace settings
{
/** Creates the target's folder if needed, writes text (UTF-8, no byte-order mark) to a
    temporary file beside it and renames that over the target. Returns false, leaving the
    target as it was, when any step fails (always true when the save is queued). */
bool replaceFileAtomically (const juce::File& target, const juce::String& text);

/** The text of a settings, library or kit file, re-encoded from its characters: the
    framework keeps a malformed UTF-8 sequence (an overlong one) as it was read and then
    counts its bytes wrongly when the text is written back, which could cut a path or a
    name. Invalid bytes read as Windows-1252, as the framework reads them. Empty for a
    missing file. */
juce::String loadText (const juce::File& file);

/** The size in bytes of what the file holds, a waiting save included; -1 when there is
    no such file. */
juce::int64 savedSize (const juce::File& file);

/** Parses JSON text without the framework parser's two hazards: nesting deeper than
    maxDepth is refused before parsing (the parser recurses once per level; 52,000 "["
    overflow the stack), and an integer literal of more than 18 digits is read as the
    number it is instead of wrapping (2^64 + 1 would read as 1). Nothing when the text
    is not JSON. */
std::optional<juce::var> parseJson (const juce::String& text, int maxDepth);

/** Parses an XML file; null when it is missing, empty or not well-formed. Safe against
    any bytes in the file, including broken UTF-8 sequences. */
std::unique_ptr<juce::XmlElement> parseXmlFile (const juce::File& file);

/** Parses XML text; null when it is empty or not well-formed, or when a processing
    instruction follows the start of the root element: the framework's parser never returns
    from some of those (<a><?x?>b</a>), and no file of ours holds one. */
std::unique_ptr<juce::XmlElement> parseXmlText (const juce::String& text);

/** The copy kept of a damaged settings file: the same name with ".bak" appended. */
juce::File backupFileFor (const juce::File& file);

/** True when the file exists with content that does not parse as XML, or whose root
    element is not expectedRootTag: saving over it would lose what it holds. */
bool isUnreadableSettingsFile (const juce::File& file, juce::StringRef expectedRootTag);

/** Copies the file to backupFileFor (file), replacing an older copy. */
bool keepBackupCopy (const juce::File& file);

/** Writes a whole XML settings document with the framework's default text format.
    An existing file that is unreadable (see isUnreadableSettingsFile) is first kept as a
    ".bak" copy; when even that copy fails, nothing is written. Both happen where the file
    is written (see settingswriter). */
bool writeXmlSettingsFile (const juce::File& target, const juce::XmlElement& document);
} // namespace settings
