#pragma once

#include "dfu/UpdateReport.h"
#include "rules/FirmwareFileInfo.h"

#include <mutex>
#include <optional>

/** The image an update sends, read whole from its file once, as the first
    update that needs it begins (after that update's handshake). Every data
    message is sent from this copy: a file rewritten in place meanwhile can
    never be written half old, half new. flash --all's units and --retry's
    attempts share one copy, and the update's record takes its SHA-256 from
    it, so the checksum a record shows is of the bytes that went out.

    A file written to while it is read is read again (file systems stamp a
    write with its start, to their clock's tick, so a file written less than
    two seconds before is read twice and compared); one that keeps changing is
    refused as changed. Memory grows with the image, up to what the protocol
    can carry (512 MiB).
    The update workers of several engines share one object: every member is
    thread-safe.
*/
class FirmwareImage
{
public:
    /** `inspected` is what the host showed of the file and took the start
        address from: the copy must still be that image (see load). With
        requiredSha256 set in it, the copy must have that SHA-256 too.
    */
    explicit FirmwareImage (const juce::File& file, std::optional<FirmwareFileInfo> inspected = {});

    const juce::File& getFile() const { return file; }
    const std::optional<FirmwareFileInfo>& getInspected() const { return inspected; }

    /** Reads the file whole, the first time it is called; every later call
        gives the first one's outcome. Nothing when the bytes are here to send;
        otherwise how the update ends, with nothing sent: the file missing,
        not a regular file or unreadable, longer than the protocol can carry,
        rewritten again and again while it was read, no longer the image the
        host inspected (another kind, length or Readme address), or not of the
        SHA-256 required.
    */
    std::optional<UpdateResult> load();

    /** True once load() has read the bytes (also when they were refused for their SHA-256). */
    bool hasBeenRead() const;

    /** The bytes read (also when they were refused for their SHA-256); nullptr
        before load() has read them. They never change afterwards.
    */
    const juce::uint8* getData() const;

    /** How many bytes were read; 0 before load() has read them. */
    juce::int64 getSize() const;

    /** The SHA-256 of the bytes read, in lower-case hexadecimal, computed once
        (a refused checksum is shown with it); nothing while they have not
        been read.
    */
    std::optional<juce::String> sha256() const;

private:
    std::optional<UpdateResult> read();
    std::optional<UpdateResult> readOnce (bool& changedMeanwhile);
    bool readsTheSameAgain (juce::InputStream& stream) const;
    std::optional<UpdateResult> waitUntil (double deadlineMs);

    /** A file written to less than this before it is read is read twice and
        compared: longer than the coarsest clock tick a file system keeps write
        times to.
    */
    static constexpr juce::int64 settleMs = 2000;
    juce::String checksumLocked() const;

    const juce::File file;
    const std::optional<FirmwareFileInfo> inspected;

    mutable std::mutex lock; // guards everything below: the workers of several engines load and read it
    bool attempted = false;  // load() has run
    std::optional<UpdateResult> outcome;
    juce::HeapBlock<juce::uint8> data;
    juce::int64 size = 0;
    bool loaded = false;           // data holds the bytes read
    mutable juce::String checksum; // empty until computed

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FirmwareImage)
};
