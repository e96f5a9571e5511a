#pragma once

#include <juce_core/juce_core.h>

#include <optional>

/** Bytes from outside the program made into text: command-line arguments,
    environment values, names read from a folder, text inside a file. JUCE's
    String takes its UTF-8 on trust (an overlong form such as C1 BF makes it
    size its buffer from the decoded text and copy the longer raw bytes into
    it), so bytes become a juce::String only here, after they were checked.
*/
namespace OutsideText
{
/** Whether the bytes are well-formed UTF-8 as RFC 3629 has it: every
    sequence complete and in its shortest form, no encoded surrogate, nothing
    beyond U+10FFFF, no byte 0xC0, 0xC1 or 0xF5 to 0xFF, no NUL.
*/
bool isWellFormed (const char* bytes, size_t size);

/** The text, when the bytes are well-formed UTF-8; nothing otherwise. */
std::optional<juce::String> fromUtf8 (const char* bytes, size_t size);

/** The same for a NUL-terminated string; nothing for a null pointer too. */
std::optional<juce::String> fromUtf8 (const char* bytes);

/** Text inside a file, which is shown whatever it holds: read as UTF-8 when
    the bytes are well-formed, else one character per byte as Windows-1252
    (text in a code page, shown byte by byte).
*/
juce::String fromUtf8OrWindows1252 (const void* bytes, size_t size);

/** The bytes as a message may quote them: well-formed sequences as they are,
    every other byte as \xHH.
*/
juce::String withBytesVisible (const char* bytes, size_t size);

/** An environment variable's value; nothing when it is unset or not
    well-formed UTF-8, which counts as unset.
*/
std::optional<juce::String> environment (const char* name);

/** True when the variable is set but ignored, because it is not well-formed UTF-8. */
bool isIgnored (const char* name);

/** Why the working folder cannot be used: its name is not well-formed UTF-8
    (JUCE's getCurrentWorkingDirectory takes it on trust), said with its bytes
    shown; empty when it can (or when there is none: JUCE then gives none).
*/
juce::String workingFolderProblem();

/** The regular files in a folder whose names match the wildcard ("update-*.log"),
    leaving out every name that is not well-formed UTF-8: a name this program
    never wrote, which JUCE's own listing would take on trust.
*/
juce::Array<juce::File> filesIn (const juce::File& folder, const juce::String& wildcard);
} // namespace OutsideText
