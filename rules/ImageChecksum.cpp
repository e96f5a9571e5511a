#include "rules/ImageChecksum.h"
#include "rules/FirmwareFileInfo.h"
#include "rules/RegularFileStream.h"
#include "rules/StartAddress.h"

#include <gcrypt.h>

namespace
{
/** SHA-256 by libgcrypt, which uses the processor's SHA extensions where it
    has them: an image of 512 MiB is hashed in well under a second, where a
    portable implementation takes many.
*/
class Sha256
{
public:
    Sha256()
    {
        // The library checks its version once, before any other use; hashing
        // public bytes needs none of its secure memory.
        static const bool ready = [] {
            if (gcry_check_version (GCRYPT_VERSION) == nullptr)
                return false;

            gcry_control (GCRYCTL_DISABLE_SECMEM, 0);
            gcry_control (GCRYCTL_INITIALIZATION_FINISHED, 0);
            return true;
        }();

        if (! ready || gcry_md_open (&handle, GCRY_MD_SHA256, 0) != 0)
            handle = nullptr;
    }

    ~Sha256()
    {
        if (handle != nullptr)
            gcry_md_close (handle);
    }

    bool isValid() const { return handle != nullptr; }

    void write (const void* data, size_t size)
    {
        if (handle != nullptr && size > 0)
            gcry_md_write (handle, data, size);
    }

    juce::String hex()
    {
        const auto* digest = handle != nullptr ? gcry_md_read (handle, GCRY_MD_SHA256) : nullptr;
        return digest != nullptr ? juce::String::toHexString (digest, 32, 0) : juce::String();
    }

private:
    gcry_md_hd_t handle = nullptr;

    JUCE_DECLARE_NON_COPYABLE (Sha256)
};
} // namespace

namespace ImageChecksum
{
juce::String sha256Of (const juce::MemoryBlock& bytes)
{
    return sha256Of (bytes.getData(), bytes.getSize());
}

juce::String sha256Of (const void* data, size_t size)
{
    Sha256 hash;
    hash.write (data, size);
    return hash.hex();
}

std::optional<juce::String> sha256OfFile (const juce::File& file)
{
    // Never a pipe or a device: its bytes would be gone before they are sent.
    if (! FirmwareFileInfo::isRegularFile (file))
        return std::nullopt;

    // Its length as opened: a file put in its place is not read with this one's.
    RegularFileStream stream (file);

    if (! stream.openedOk())
        return std::nullopt;

    const auto size = stream.getTotalLength();

    if (! StartAddress::fitsTheLengthField (size))
        return std::nullopt;

    Sha256 hash;

    if (! hash.isValid())
        return std::nullopt;

    // Large reads: a system call for each MiB.
    juce::HeapBlock<char> buffer (1 << 20);

    for (juce::int64 left = size; left > 0;)
    {
        const auto n = stream.read (buffer.get(), (int) juce::jmin (left, (juce::int64) (1 << 20)));

        // A file that shrank or failed on the way has no checksum to show.
        if (n <= 0)
            return std::nullopt;

        hash.write (buffer.get(), (size_t) n);
        left -= n;
    }

    return hash.hex();
}

std::optional<juce::String> parse (const juce::String& text)
{
    const auto trimmed = text.trim();

    if (trimmed.length() != 64 || ! trimmed.containsOnly ("0123456789abcdefABCDEF"))
        return std::nullopt;

    return trimmed.toLowerCase();
}
} // namespace ImageChecksum
