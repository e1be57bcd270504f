#include "settings/SettingsFile.h"

#include "app/AtomicFile.h"

namespace settings
{
bool replaceFileAtomically (const juce::File& target, const juce::String& text)
{
    return atomicfile::replace (target, text);
}

std::unique_ptr<juce::XmlElement> parseXmlFile (const juce::File& file)
{
    // Loading the text first validates its UTF-8 (invalid bytes are read as Windows-1252);
    // the framework's parser reads raw file bytes unchecked and can run past their end.
    return parseXmlText (file.loadFileAsString());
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

    return juce::parseXML (text);
}

juce::File backupFileFor (const juce::File& file)
{
    return file.getSiblingFile (file.getFileName() + ".bak");
}

bool isUnreadableSettingsFile (const juce::File& file, juce::StringRef expectedRootTag)
{
    if (! file.existsAsFile() || file.getSize() == 0)
        return false;

    const auto document = parseXmlFile (file);
    return document == nullptr || ! document->hasTagName (expectedRootTag);
}

bool keepBackupCopy (const juce::File& file)
{
    return file.copyFileTo (backupFileFor (file));
}

bool writeXmlSettingsFile (const juce::File& target, const juce::XmlElement& document)
{
    if (isUnreadableSettingsFile (target, document.getTagName()) && ! keepBackupCopy (target))
        return false;

    return replaceFileAtomically (target, document.toString());
}
} // namespace settings
