#include "settings/SettingsFile.h"

#include "settings/SettingsWriter.h"

namespace settings
{
bool replaceFileAtomically (const juce::File& target, const juce::String& text)
{
    return settingswriter::save (target, juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8()));
}

juce::String loadText (const juce::File& file)
{
    // A save still on its way to the disk is what the file holds.
    if (const auto waiting = settingswriter::waitingContent (file))
        return juce::String (juce::String::createStringFromData (waiting->getData(), (int) waiting->getSize()).toUTF32());

    return juce::String (file.loadFileAsString().toUTF32());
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

std::unique_ptr<juce::XmlElement> parseXmlFile (const juce::File& file)
{
    // Loading the text first validates its UTF-8 (invalid bytes are read as Windows-1252);
    // the framework's parser reads raw file bytes unchecked and can run past their end.
    return parseXmlText (loadText (file));
}

namespace
{
/** Where the root element's start tag begins, after the declaration, processing
    instructions, comments and a document type; -1 when there is none. */
int rootElementStart (const juce::String& text)
{
    for (int i = text.indexOfChar ('<'); i >= 0; i = text.indexOfChar (i, '<'))
    {
        int end = -1;
        if (text.substring (i, i + 2) == "<?")
            end = text.indexOf (i + 2, "?>");
        else if (text.substring (i, i + 4) == "<!--")
            end = text.indexOf (i + 4, "-->");
        else if (text.substring (i, i + 2) == "<!")
            end = text.indexOfChar (i + 2, '>');
        else
            return i;

        if (end < 0)
            return -1;
        i = end + 1;
    }
    return -1;
}
} // namespace

std::unique_ptr<juce::XmlElement> parseXmlText (const juce::String& text)
{
    if (text.isEmpty())
        return nullptr;

    // The framework's parser loops forever on a processing instruction followed by text
    // inside an element; such a file is taken as malformed rather than hanging the program.
    const int root = rootElementStart (text);
    if (root >= 0 && text.indexOf (root, "<?") >= 0)
        return nullptr;

    // The parser steps over the character that ends a broken hexadecimal reference
    // ("&#x" and a non-digit); when that is the end of the text it read on past the
    // string's end (found by fuzzing). A trailing newline is never that end; white space
    // after the document changes nothing.
    return juce::parseXML (text + "\n");
}

juce::File backupFileFor (const juce::File& file)
{
    return file.getSiblingFile (file.getFileName() + ".bak");
}

bool isUnreadableSettingsFile (const juce::File& file, juce::StringRef expectedRootTag)
{
    if (! file.existsAsFile() || file.getSize() == 0)
        return false;

    // The file on disk, not a save waiting to replace it.
    const auto document = parseXmlText (juce::String (file.loadFileAsString().toUTF32()));
    return document == nullptr || ! document->hasTagName (expectedRootTag);
}

bool keepBackupCopy (const juce::File& file)
{
    return file.copyFileTo (backupFileFor (file));
}

bool writeXmlSettingsFile (const juce::File& target, const juce::XmlElement& document)
{
    const auto text = document.toString();
    return settingswriter::save (target, juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8()),
                                 document.getTagName());
}
} // namespace settings
