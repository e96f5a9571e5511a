#pragma once

#include <juce_core/juce_core.h>

/** What the tool costs besides time: the memory of the console path, the
    memory of the window, and how long the window takes to name the device
    after it is started. Measured on separate processes where the figure is a
    process's own. POSIX only; elsewhere each says it was not measured.
*/
namespace Resources
{
/** Peak resident memory, in KiB, of `tonflasher-cli flash` writing an
    image of `imageSize` bytes over a raw stream: a Unix domain socket at
    which `tonflasher-cli serve` plays the device. With several `units`,
    `flash --all` writes it into that many, each served on a socket of its
    own; each device listens before the flash starts, and flash --all must
    find every unit. -1 when it could not be measured, with the reason in
    `problem`: the device that did not come to listen, or the flash's exit
    status and the line of the update that failed.
*/
long consolePeakKiB (const juce::File& cli, juce::int64 imageSize, int units, juce::String& problem);

/** Seconds taken for one file's SHA-256, each the median of `runs`. */
struct ChecksumSeconds
{
    double sha256sum = 0.0;                // the system's sha256sum
    double inspect = 0.0;                  // tonflasher-cli inspect, which shows it
    double inspectBeyondTheProtocol = 0.0; // inspect of a 1 GiB file, which it must not hash
};

/** Times `tonflasher-cli inspect` and sha256sum on a file of `size` random
    bytes, and inspect on a 1 GiB file whose Readme header claims a 2 GiB
    description. With the reason in `problem` when it cannot be measured.
*/
ChecksumSeconds checksumSeconds (const juce::File& cli, juce::int64 size, int runs, juce::String& problem);

/** This process's resident memory now, in KiB; -1 where unknown. */
long residentKiB();

/** Milliseconds from starting `app` until its window shows the panel,
    which it does only once its start-up search has named the device (a demo, whose
    simulated device answers at once). The median of `runs` starts; -1,
    with the reason in `problem`, when it cannot be measured here. Needs
    a display (Runs::windowPathAvailable).
*/
double startUpMs (const juce::File& app, int runs, juce::String& problem);
}
