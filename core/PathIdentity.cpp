#include "core/PathIdentity.h"

#include <string>

namespace pathidentity
{
namespace
{
/** The capital of a letter as Windows compares file names, for the letters of the
    Latin, Greek and Cyrillic alphabets. The C library's towupper knows only ASCII in
    the "C" locale a program starts in; the file system knows them all. */
juce::juce_wchar upper (juce::juce_wchar c)
{
    const auto pairStartingEven = [c] { return (c & 1) != 0 ? c - 1 : c; };
    const auto pairStartingOdd = [c] { return (c & 1) == 0 ? c - 1 : c; };
    if (c >= 'a' && c <= 'z')
        return c - 32;
    if (c < 0xE0)
        return c;
    if (c <= 0xFE)
        return c == 0xF7 ? c : c - 32; // ÷ has no capital
    if (c == 0xFF)
        return 0x178;
    if ((c >= 0x100 && c <= 0x137) || (c >= 0x14A && c <= 0x177))
        return pairStartingEven();
    if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E))
        return pairStartingOdd();
    if ((c >= 0x3B1 && c <= 0x3C1) || (c >= 0x3C3 && c <= 0x3C9))
        return c - 32;
    if (c >= 0x430 && c <= 0x44F)
        return c - 32;
    if (c >= 0x450 && c <= 0x45F)
        return c - 80;
    return c;
}
} // namespace

juce::String key (const juce::String& path, Rules rules)
{
    if (rules == Rules::exact)
        return path;
    std::u32string out;
    out.reserve ((size_t) path.length());
    for (auto p = path.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        out.push_back ((char32_t) (c == '/' ? (juce::juce_wchar) '\\' : upper (c)));
    }
    return juce::String (juce::CharPointer_UTF32 (reinterpret_cast<const juce::CharPointer_UTF32::CharType*> (out.c_str())));
}

bool same (const juce::String& a, const juce::String& b, Rules rules)
{
    if (rules == Rules::exact || a == b)
        return a == b;
    return key (a, rules) == key (b, rules);
}
} // namespace pathidentity
