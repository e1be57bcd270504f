#include "core/SettingsFile.h"

#include "core/RegularFileRead.h"
#include "core/SettingsWriter.h"

#include <cstring>
#include <iostream>
#include <mutex>

namespace settings
{
bool replaceFileAtomically (const juce::File& target, const juce::String& text)
{
    return settingswriter::save (target, juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8()));
}

namespace
{
juce::String textFromBytes (const juce::MemoryBlock& bytes)
{
    return juce::String (juce::String::createStringFromData (bytes.getData(), (int) bytes.getSize()).toUTF32());
}

/** The text of a data file: a waiting save, or the file when it is a regular file
    within the limit; refusal says why not. */
juce::String readDataText (const juce::File& file, juce::int64 maxBytes, FileRefusal& refusal)
{
    // A save still on its way to the disk is what the file holds.
    if (const auto waiting = settingswriter::waitingContent (file))
    {
        refusal = FileRefusal::none;
        return textFromBytes (*waiting);
    }

    auto content = readRegularFile (file, maxBytes);
    refusal = content.refusal;
    return content.wasRead() ? textFromBytes (content.bytes) : juce::String();
}
} // namespace

juce::String loadText (const juce::File& file, juce::int64 maxBytes)
{
    FileRefusal refusal;
    return readDataText (file, maxBytes, refusal);
}

juce::int64 savedSize (const juce::File& file)
{
    if (const auto waiting = settingswriter::waitingContent (file))
        return (juce::int64) waiting->getSize();

    return file.existsAsFile() ? file.getSize() : -1;
}

std::optional<juce::var> parseJson (const juce::String& text, int maxDepth)
{
    // One pass over the characters outside strings: the nesting depth, and the integer
    // literals too long for the parser's 64-bit accumulator, which get a ".0" so that
    // they are read as the (large) doubles they are.
    juce::String guarded;
    int depth = 0, copiedUpTo = 0, index = 0;
    bool inString = false, escaped = false;
    int digitsStart = -1;
    bool numberHasFraction = false;
    auto endNumber = [&] (int end)
    {
        if (digitsStart >= 0 && ! numberHasFraction && end - digitsStart > 18)
        {
            guarded << text.substring (copiedUpTo, end) << ".0";
            copiedUpTo = end;
        }
        digitsStart = -1;
        numberHasFraction = false;
    };

    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p, ++index)
    {
        const auto c = *p;
        if (inString)
        {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }

        if (c >= '0' && c <= '9')
        {
            if (digitsStart < 0 && ! numberHasFraction)
                digitsStart = index;
            continue;
        }
        if (digitsStart >= 0 && (c == '.' || c == 'e' || c == 'E'))
        {
            numberHasFraction = true;
            continue;
        }
        if (numberHasFraction && (c == '+' || c == '-'))
            continue;
        endNumber (index);

        if (c == '"')
            inString = true;
        else if (c == '[' || c == '{')
        {
            if (++depth > maxDepth)
                return std::nullopt;
        }
        else if (c == ']' || c == '}')
            --depth;
    }
    endNumber (index);

    if (copiedUpTo > 0)
        guarded << text.substring (copiedUpTo);
    else
        guarded = text;

    juce::var parsed;
    if (juce::JSON::parse (guarded, parsed).failed())
        return std::nullopt;
    return parsed;
}

std::unique_ptr<juce::XmlElement> parseXmlFile (const juce::File& file, juce::int64 maxBytes, XmlLimits limits)
{
    // Loading the text first validates its UTF-8 (invalid bytes are read as Windows-1252);
    // the framework's parser reads raw file bytes unchecked and can run past their end.
    return parseXmlText (loadText (file, maxBytes), limits);
}

namespace
{
/** The shape check of parseXmlText: one pass over the text that follows the framework's
    parser step by step wherever the text has the plain shape, and gives up (false)
    wherever that parser would do anything else, so that a text it accepts is read by
    that parser with exactly the nesting counted here. */
class XmlShapeCheck
{
public:
    XmlShapeCheck (const juce::String& text, XmlLimits limitsToUse) : p (text.getCharPointer()), limits (limitsToUse) {}

    bool run()
    {
        return prolog() && rootElement();
    }

private:
    juce::String::CharPointerType p;
    XmlLimits limits;
    int nodes = 0;

    static bool isSpace (juce::juce_wchar c) noexcept { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

    // The parser's name characters below 128; a name followed by any other character is
    // refused, so the two never end a name at different places.
    static bool isNameChar (juce::juce_wchar c) noexcept
    {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-'
               || c == ':' || c == '.';
    }

    bool startsWith (const char* s) const noexcept
    {
        return juce::CharacterFunctions::compareUpTo (p, juce::CharPointer_ASCII (s), (int) std::strlen (s)) == 0;
    }

    /** Steps past the next occurrence of end; false when there is none. */
    bool skipPast (const char* end) noexcept
    {
        const int at = p.indexOf (juce::CharPointer_ASCII (end));
        if (at < 0)
            return false;
        p += at + (int) std::strlen (end);
        return true;
    }

    void skipSpaces() noexcept
    {
        while (isSpace (*p))
            ++p;
    }

    bool countNode() noexcept { return ++nodes <= limits.maxNodes; }

    bool name() noexcept
    {
        if (! isNameChar (*p))
            return false;
        while (isNameChar (*p))
            ++p;
        return true;
    }

    /** At '&': the entities the parser reads as one character and steps over exactly. */
    bool entity() noexcept
    {
        ++p;
        for (const char* named : { "amp;", "quot;", "apos;", "lt;", "gt;" })
            if (p.compareIgnoreCaseUpTo (juce::CharPointer_ASCII (named), (int) std::strlen (named)) == 0)
            {
                p += (int) std::strlen (named);
                return true;
            }

        if (*p != '#')
            return false;
        ++p;
        const bool hex = *p == 'x' || *p == 'X';
        if (hex)
            ++p;
        int digits = 0;
        while (hex ? juce::CharacterFunctions::getHexDigitValue (*p) >= 0 : (*p >= '0' && *p <= '9'))
        {
            ++p;
            if (++digits > (hex ? 8 : 12))
                return false;
        }
        if (digits == 0 || *p != ';')
            return false;
        ++p;
        return true;
    }

    /** Before the root: white space, comments, processing instructions (the declaration)
        and one document type without an internal subset, which leaves the parser no
        entity to expand. */
    bool prolog() noexcept
    {
        bool doctypeSeen = false;
        for (;;)
        {
            skipSpaces();
            if (*p != '<')
                return false;
            if (startsWith ("<!--"))
            {
                p += 4;
                if (! skipPast ("-->"))
                    return false;
            }
            else if (startsWith ("<?"))
            {
                p += 2;
                if (! skipPast ("?>"))
                    return false;
            }
            else if (startsWith ("<!DOCTYPE") && ! doctypeSeen)
            {
                doctypeSeen = true;
                p += 9;
                for (; *p != '>'; ++p)
                    if (*p == 0 || *p == '<' || *p == '[')
                        return false;
                ++p;
            }
            else
                return true;
        }
    }

    /** At '<' of a start tag: reads it to its end; hasContent tells "<a>" from "<a/>". */
    bool startTag (bool& hasContent) noexcept
    {
        ++p;
        if (! name() || ! countNode())
            return false;

        for (;;)
        {
            skipSpaces();
            if (*p == '/' && p[1] == '>')
            {
                p += 2;
                hasContent = false;
                return true;
            }
            if (*p == '>')
            {
                ++p;
                hasContent = true;
                return true;
            }
            if (! name() || ! countNode())
                return false;
            skipSpaces();
            if (*p != '=')
                return false;
            ++p;
            skipSpaces();
            const auto quote = *p;
            if (quote != '"' && quote != '\'')
                return false;
            ++p;
            while (*p != quote)
            {
                if (*p == 0)
                    return false;
                if (*p == '&')
                {
                    if (! entity())
                        return false;
                }
                else
                    ++p;
            }
            ++p;
        }
    }

    /** From the root's start tag to its end tag, without recursion: the depth is counted. */
    bool rootElement() noexcept
    {
        int depth = 0;
        for (;;)
        {
            // At '<' of a start tag.
            // An empty element is a level of the tree too.
            bool hasContent = false;
            if (depth + 1 > limits.maxDepth || ! startTag (hasContent))
                return false;
            if (hasContent)
                ++depth;
            if (! hasContent && depth == 0)
                return afterRoot();

            // The content up to the next start tag, through end tags.
            for (;;)
            {
                const auto c = *p;
                if (c == 0)
                    return false; // unmatched tags
                if (c == '&')
                {
                    if (! entity())
                        return false;
                    continue;
                }
                if (c != '<')
                {
                    ++p;
                    continue;
                }
                if (startsWith ("<!--"))
                {
                    p += 4;
                    if (! skipPast ("-->"))
                        return false;
                    continue;
                }
                if (startsWith ("<![CDATA["))
                {
                    p += 9;
                    if (! skipPast ("]]>") || ! countNode())
                        return false;
                    continue;
                }
                if (p[1] == '/')
                {
                    // The parser takes anything up to the next '>' as the end tag; without
                    // one it closes every open element and stops.
                    const int close = p.indexOf ((juce::juce_wchar) '>');
                    if (close < 0)
                        return true;
                    p += close + 1;
                    if (--depth == 0)
                        return afterRoot();
                    continue;
                }
                if (p[1] == '?' || p[1] == '!')
                    return false;
                break; // a child's start tag
            }
        }
    }

    /** The parser stops after the root element; a processing instruction after it is
        refused all the same (conservative, as before). */
    bool afterRoot() noexcept { return p.indexOf (juce::CharPointer_ASCII ("<?")) < 0; }
};
} // namespace

bool hasSafeXmlShape (const juce::String& text, XmlLimits limits)
{
    return XmlShapeCheck (text, limits).run();
}

std::unique_ptr<juce::XmlElement> parseXmlText (const juce::String& text, XmlLimits limits)
{
    if (text.isEmpty() || ! hasSafeXmlShape (text, limits))
        return nullptr;

    // The parser steps over the character that ends a broken hexadecimal reference
    // ("&#x" and a non-digit); when that is the end of the text it read on past the
    // string's end (found by fuzzing). The shape check refuses such a reference, and a
    // trailing newline is never that end either; white space after the document
    // changes nothing.
    return juce::parseXML (text + "\n");
}

namespace
{
std::mutex noticesMutex;
juce::StringArray pendingNotices;
} // namespace

bool moveAsideDamagedFile (const juce::File& file, const juce::String& why)
{
    const auto backup = backupFileFor (file);
    // A rename, not a copy: it never opens the file (a FIFO would block a copy).
    backup.deleteFile();
    const bool moved = file.moveFileTo (backup);
    const auto notice = moved ? file.getFileName() + " " + (why.isEmpty() ? juce::String::fromUTF8 ("estaba dañado") : why)
                                    + ": guardado como " + backup.getFileName() + "; se usan los valores por defecto"
                              : file.getFileName() + " " + (why.isEmpty() ? juce::String::fromUTF8 ("está dañado") : why)
                                    + " y no se pudo apartar; se usan los valores por defecto";
    // Each notice once until the window has taken it (a reader that finds the same
    // damage again says nothing new).
    const std::lock_guard<std::mutex> lock (noticesMutex);
    if (pendingNotices.addIfNotAlreadyThere (notice))
        std::cerr << notice << "\n";
    return moved;
}

juce::StringArray takeDamagedFileNotices()
{
    const std::lock_guard<std::mutex> lock (noticesMutex);
    auto taken = pendingNotices;
    pendingNotices.clear();
    return taken;
}

std::unique_ptr<juce::XmlElement> readDataFileXml (const juce::File& file, juce::int64 maxBytes, XmlLimits limits)
{
    FileRefusal refusal;
    const auto text = readDataText (file, maxBytes, refusal);
    if (refusal == FileRefusal::missing)
        return nullptr;
    if (refusal == FileRefusal::none && text.isEmpty())
        return nullptr;

    auto document = refusal == FileRefusal::none ? parseXmlText (text, limits) : nullptr;
    if (document == nullptr)
    {
        // Moved only when it is what is on disk, not a save waiting to replace it.
        if (! settingswriter::waitingContent (file))
            moveAsideDamagedFile (file, refusal == FileRefusal::none ? juce::String() : describeRefusal (refusal));
    }
    return document;
}

juce::File backupFileFor (const juce::File& file)
{
    return file.getSiblingFile (file.getFileName() + ".bak");
}

bool isUnreadableSettingsFile (const juce::File& file, juce::StringRef expectedRootTag)
{
    if (! file.exists() || file.isDirectory())
        return false;

    // The file on disk, not a save waiting to replace it; one that is not a regular file
    // is never opened (a FIFO would block the writer).
    const auto content = readRegularFile (file, maxSettingsFileBytes);
    if (content.wasRead() && content.bytes.isEmpty())
        return false;
    const auto document = content.wasRead() ? parseXmlText (textFromBytes (content.bytes)) : nullptr;
    return document == nullptr || ! document->hasTagName (expectedRootTag);
}

bool keepBackupCopy (const juce::File& file)
{
    if (! isRegularFile (file))
    {
        const auto backup = backupFileFor (file);
        backup.deleteFile();
        return file.moveFileTo (backup);
    }
    return file.copyFileTo (backupFileFor (file));
}

bool writeXmlSettingsFile (const juce::File& target, const juce::XmlElement& document)
{
    const auto text = document.toString();
    return settingswriter::save (target, juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8()),
                                 document.getTagName());
}
} // namespace settings
