#pragma once

#include <juce_core/juce_core.h>

#include <map>
#include <optional>
#include <set>

/** What Linux says about the ALSA card behind a sequencer port. JUCE names an
    ALSA port by its sequencer client and port numbers ("20-0"), which carry
    neither the USB ids nor the name; these functions find the card a client
    belongs to and the card's USB vendor and product ids, from the kernel's own
    files under a root folder ("/" normally, a fixture tree in tests).
*/
namespace AlsaCards
{
struct UsbIds
{
    int vendorId = 0, productId = 0;

    /** As Windows' interface path writes them: "vid_0483&pid_4454". */
    juce::String asInterfacePathText() const;
};

/** The client number of a JUCE ALSA identifier ("20-0" gives 20), or -1. */
int clientOf (const juce::String& identifier);

/** The card of each sequencer client, from the sequencer itself
    (alsa-lib); -1 for a client of no card, or when the sequencer cannot
    be opened.
*/
std::map<int, int> cardsOfClients (const std::set<int>& clients);

/** The USB ids of card `card`: /proc/asound/cardN/usbid ("0483:4454"), or
    else idVendor and idProduct of the USB device above the card in sysfs
    (/sys/class/sound/cardN/device). Nothing for a card that is not USB.
*/
std::optional<UsbIds> usbIdsOfCard (int card, const juce::File& root = juce::File ("/"));

/** Reads "0483:4454" (as /proc/asound/cardN/usbid holds it). */
std::optional<UsbIds> parseUsbId (const juce::String& text);

/** The sequencer's clients that have ports, and their ports, as the kernel
    lists them in /proc/asound/seq/clients under `root` (their numbers, names
    and kinds, without their traffic counters and connections), as an opaque
    text to compare: it changes when a port comes, goes or is renamed, and not
    with traffic, nor with a client that has no port. Reading it creates no
    sequencer client, where listing the ports through alsa-lib opens one
    (which every other client is told of, as it is of its end). Nothing when
    the file cannot be read.
*/
std::optional<juce::String> sequencerPorts (const juce::File& root = juce::File ("/"));

/** Why the platform's MIDI service cannot be used, with the usual fix;
    empty when it can. Looks at the sequencer device under `root`.
*/
juce::String serviceProblem (const juce::File& root = juce::File ("/"));
}
