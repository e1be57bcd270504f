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

/** What the program writes is far below this; a larger file in the data folder is
    taken as damaged rather than read whole into memory. */
inline constexpr juce::int64 maxSettingsFileBytes = 16 * 1024 * 1024;

/** The text of a settings, library or kit file, re-encoded from its characters: the
    framework keeps a malformed UTF-8 sequence (an overlong one) as it was read and then
    counts its bytes wrongly when the text is written back, which could cut a path or a
    name. Invalid bytes read as Windows-1252, as the framework reads them. Empty for a
    missing file, and for one that is not a regular file or is larger than maxBytes
    (see readRegularFile: a FIFO never blocks the reader). */
juce::String loadText (const juce::File& file, juce::int64 maxBytes = maxSettingsFileBytes);

/** The size in bytes of what the file holds, a waiting save included; -1 when there is
    no such file. */
juce::int64 savedSize (const juce::File& file);

/** Parses JSON text without the framework parser's two hazards: nesting deeper than
    maxDepth is refused before parsing (the parser recurses once per level; 52,000 "["
    overflow the stack), and an integer literal of more than 18 digits is read as the
    number it is instead of wrapping (2^64 + 1 would read as 1). Nothing when the text
    is not JSON. */
std::optional<juce::var> parseJson (const juce::String& text, int maxDepth);

/** How much XML text may ask of the parser. The framework's parser recurses once per
    level of nesting (60,000 levels overflow the stack) and keeps every element and
    attribute as an object of its own. No file of ours nests more than a few levels. */
struct XmlLimits
{
    int maxDepth = 64;
    int maxNodes = 1000000; // start tags, attributes and CDATA sections
};

/** Parses an XML file; null when it is missing, empty, not a regular file, larger than
    maxBytes or not accepted by parseXmlText. Safe against any bytes in the file,
    including broken UTF-8 sequences. */
std::unique_ptr<juce::XmlElement> parseXmlFile (const juce::File& file, juce::int64 maxBytes = maxSettingsFileBytes,
                                                XmlLimits limits = {});

/** Parses XML text; null when it is empty or not well-formed, or when it is outside what
    the framework's parser handles safely. Before that parser sees the text, one pass
    without recursion checks that the text has the plain shape every file of ours and
    every Hydrogen kit has, read exactly as that parser reads it, within the limits:
    declaration, comments and a document type without an internal subset before the
    root; elements with quoted attributes; text, comments and CDATA inside; only the
    five named character entities and numeric ones. Refused besides: any processing
    instruction after the start of the root element (the framework's parser never
    returns from some, <a><?x?>b</a>), entity declarations (which it expands into
    elements, without bound) and what it would read leniently in a way of its own
    (a space after "<", an attribute without quotes). */
std::unique_ptr<juce::XmlElement> parseXmlText (const juce::String& text, XmlLimits limits = {});

/** True when the text passes parseXmlText's shape check (tests and the fuzz target). */
bool hasSafeXmlShape (const juce::String& text, XmlLimits limits = {});

/** Reads one of the program's own XML files in the data folder. A file that is there but
    cannot be read (not a regular file, larger than maxBytes, not well-formed or refused
    by parseXmlText) is moved aside to its ".bak" (replacing an older copy) and reported
    through takeDamagedFileNotices, and null is returned: the caller uses its defaults,
    and the program never stops on one damaged file. Null without a word for a missing
    or empty file. Any thread. */
std::unique_ptr<juce::XmlElement> readDataFileXml (const juce::File& file, juce::int64 maxBytes = maxSettingsFileBytes,
                                                   XmlLimits limits = {});

/** Moves a damaged data file aside to backupFileFor (file) and records the notice
    takeDamagedFileNotices hands out ("why" says what was wrong, empty for "dañado").
    True when it was moved. Any thread. */
bool moveAsideDamagedFile (const juce::File& file, const juce::String& why = {});

/** The notices of damaged data files moved aside since the last call, oldest first
    ("audio-v4.xml estaba dañado: guardado como audio-v4.xml.bak; se usan los valores por
    defecto"). Any thread; the window shows them. */
juce::StringArray takeDamagedFileNotices();

/** The copy kept of a damaged settings file: the same name with ".bak" appended. */
juce::File backupFileFor (const juce::File& file);

/** True when the file exists with content that does not parse as XML, or whose root
    element is not expectedRootTag: saving over it would lose what it holds. */
bool isUnreadableSettingsFile (const juce::File& file, juce::StringRef expectedRootTag);

/** Copies the file to backupFileFor (file), replacing an older copy; one that is not a
    regular file (a FIFO would block the copy) is moved there instead. */
bool keepBackupCopy (const juce::File& file);

/** Writes a whole XML settings document with the framework's default text format.
    An existing file that is unreadable (see isUnreadableSettingsFile) is first kept as a
    ".bak" copy; when even that copy fails, nothing is written. Both happen where the file
    is written (see settingswriter). */
bool writeXmlSettingsFile (const juce::File& target, const juce::XmlElement& document);
} // namespace settings
