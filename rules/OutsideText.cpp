/*
 * Checks bytes from the environment, folders and files before they become a juce::String. One
 * decoder step measures the UTF-8 sequence at a position, and both the strict check and the
 * quoting of bad bytes walk the input with it. The conversions build on the strict check: some
 * give nothing for bad bytes, and the one for file text falls back to Windows-1252. Environment
 * values, the working folder and folder listings go through the same check outside Windows, where
 * the system supplies UTF-16.
 */
#include "rules/OutsideText.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#if JUCE_WINDOWS
#include <windows.h>
#else
#include <dirent.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace
{
/** The length of the well-formed sequence at `p` (of `left` bytes), or 0. */
size_t sequenceAt (const juce::uint8* p, size_t left)
{
    // Reads p[0] unconditionally, so callers must pass at least one byte.
    const auto b = p[0];

    if (b >= 0x01 && b <= 0x7f)
        return 1;

    // The lead byte gives the length and the range its first follower may take
    // (which excludes the overlong forms, the surrogates and beyond U+10FFFF).
    size_t length = 0;
    // The narrowed ranges do the refusing: E0 80 80 fails because 80 is below A0, ED A0 80
    // (surrogate U+D800) because A0 is above 9F, and F4 90 80 80 (U+110000) because 90 is above
    // 8F.
    juce::uint8 low = 0x80, high = 0xbf;

    if (b >= 0xc2 && b <= 0xdf)
        length = 2;
    else if (b == 0xe0)
        length = 3, low = 0xa0;
    else if (b == 0xed)
        length = 3, high = 0x9f;
    else if (b >= 0xe1 && b <= 0xef)
        length = 3;
    else if (b == 0xf0)
        length = 4, low = 0x90;
    else if (b >= 0xf1 && b <= 0xf3)
        length = 4;
    else if (b == 0xf4)
        length = 4, high = 0x8f;
    else
        return 0;

    // The length is compared first, so a sequence cut off by the end of the input is refused
    // before p[1] is read.
    if (left < length || p[1] < low || p[1] > high)
        return 0;

    // Later followers have no special range; they need only the bits 10xxxxxx.
    for (size_t i = 2; i < length; ++i)
        if ((p[i] & 0xc0) != 0x80)
            return 0;

    return length;
}
} // namespace

namespace OutsideText
{
bool isWellFormed (const char* bytes, size_t size)
{
    const auto* p = reinterpret_cast<const juce::uint8*> (bytes);

    // Empty input is well-formed. A NUL is not, because sequenceAt gives 0 for it, so the text
    // cannot end early inside a String.
    for (size_t at = 0; at < size;)
    {
        const auto n = sequenceAt (p + at, size - at);

        if (n == 0)
            return false;

        at += n;
    }

    return true;
}

std::optional<juce::String> fromUtf8 (const char* bytes, size_t size)
{
    if (bytes == nullptr || ! isWellFormed (bytes, size))
        return std::nullopt;

    return juce::String::fromUTF8 (bytes, (int) size);
}

std::optional<juce::String> fromUtf8 (const char* bytes)
{
    // The null test must come first, since strlen needs a real string.
    return bytes == nullptr ? std::nullopt : fromUtf8 (bytes, std::strlen (bytes));
}

juce::String fromUtf8OrWindows1252 (const void* data, size_t size)
{
    const auto* p = static_cast<const char*> (data);

    if (auto text = fromUtf8 (p, size))
        return *text;

    // Windows-1252's characters for 0x80 to 0x9f; the five it leaves out stay as their codes.
    // clang-format off
    static constexpr juce::juce_wchar high[32] = {
        0x20ac, 0x81,   0x201a, 0x0192, 0x201e, 0x2026, 0x2020, 0x2021, 0x02c6, 0x2030, 0x0160, 0x2039, 0x0152, 0x8d,   0x017d, 0x8f,
        0x90,   0x2018, 0x2019, 0x201c, 0x201d, 0x2022, 0x2013, 0x2014, 0x02dc, 0x2122, 0x0161, 0x203a, 0x0153, 0x9d,   0x017e, 0x0178,
    };
    // clang-format on

    juce::String text;
    text.preallocateBytes (size * 2);

    // Bytes holding a NUL fail the UTF-8 check and arrive here, where the NUL ends the text: "ab",
    // NUL, "cd" gives "ab".
    for (size_t i = 0; i < size && p[i] != 0; ++i)
    {
        const auto byte = (juce::uint8) p[i];
        // 0x80 takes high[0], the euro sign U+20AC, and 0x99 takes high[25], U+2122; 0xE9 lies
        // outside the table and is already its own code, U+00E9.
        text += byte >= 0x80 && byte <= 0x9f ? high[byte - 0x80] : (juce::juce_wchar) byte;
    }

    return text;
}

juce::String withBytesVisible (const char* bytes, size_t size)
{
    const auto* p = reinterpret_cast<const juce::uint8*> (bytes);
    juce::String text;

    for (size_t at = 0; at < size;)
    {
        const auto n = sequenceAt (p + at, size - at);

        if (n == 0)
        {
            // Only one byte is skipped, so decoding resumes at the very next one: C3 followed by
            // "a" becomes "\xC3a". The padding keeps two digits for small values, as in \x00.
            text += "\\x" + juce::String::toHexString ((int) p[at]).paddedLeft ('0', 2).toUpperCase();
            ++at;
            continue;
        }

        text += juce::String::fromUTF8 (reinterpret_cast<const char*> (p + at), (int) n);
        at += n;
    }

    return text;
}

std::optional<juce::String> environment (const char* name)
{
#if JUCE_WINDOWS
    // Windows keeps the environment in UTF-16, which JUCE converts safely.
    const juce::String wideName (name);
    const auto* value = ::_wgetenv (wideName.toWideCharPointer());

    if (value == nullptr)
        return std::nullopt;

    return juce::String (value);
#else
    return fromUtf8 (std::getenv (name));
#endif
}

bool isIgnored (const char* name)
{
    // Set, yet refused by environment(): this separates an ignored value from an unset one.
    return std::getenv (name) != nullptr && ! environment (name).has_value();
}

juce::String workingFolderProblem()
{
#if JUCE_WINDOWS
    return {};
#else
    std::vector<char> buffer (4096);

    while (::getcwd (buffer.data(), buffer.size()) == nullptr)
    {
        // Only a buffer that is too small is worth another try; any other error ends the search
        // with no problem reported. Doubling from 4096 stops after a try with 2 MiB.
        if (errno != ERANGE || buffer.size() > (1u << 20))
            return {};

        buffer.resize (buffer.size() * 2);
    }

    const auto size = std::strlen (buffer.data());

    if (isWellFormed (buffer.data(), size))
        return {};

    return "the working folder's name is not valid UTF-8: \"" + withBytesVisible (buffer.data(), size) + "\"";
#endif
}

juce::Array<juce::File> filesIn (const juce::File& folder, const juce::String& wildcard)
{
#if JUCE_WINDOWS
    // Windows lists names in UTF-16, which JUCE converts safely.
    return folder.findChildFiles (juce::File::findFiles, false, wildcard);
#else
    juce::Array<juce::File> files;
    auto* dir = ::opendir (folder.getFullPathName().toRawUTF8());

    if (dir == nullptr)
        return files;

    while (const auto* entry = ::readdir (dir))
    {
        const auto name = fromUtf8 (entry->d_name);

        // The pattern is matched against the raw name. With no flags set, a leading dot is not
        // special, so "*" matches hidden names too.
        if (! name || ::fnmatch (wildcard.toRawUTF8(), entry->d_name, 0) != 0)
            continue;

        // The "./" keeps a name that begins with "~" relative; getChildFile would otherwise take
        // it for an absolute path.
        const auto file = folder.getChildFile ("./" + *name);
        struct stat info
        {};

        // lstat does not follow links, so a symbolic link is left out even when it points to a
        // regular file.
        if (::lstat (file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode))
            files.add (file);
    }

    ::closedir (dir);
    return files;
#endif
}
} // namespace OutsideText
