/*
 * Traces a sequencer port to the USB ids of its sound card, condenses the sequencer's port list
 * into a text to compare, and words the reason the sequencer cannot be used. For the ids,
 * MidiPorts::recognitionTexts passes the number from clientOf to cardsOfClients, the card found
 * there to usbIdsOfCard, and formats the result with asInterfacePathText. Nothing is kept between
 * calls. Outside Linux the functions that would ask the system are stubs that find nothing.
 */
#include "midi/AlsaCards.h"

#if JUCE_LINUX
#include <alsa/asoundlib.h>
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <string>
#include <unistd.h>
#endif

juce::String AlsaCards::UsbIds::asInterfacePathText() const
{
    // toHexString drops leading zeros, hence the padding: 0x0483 gives "483", then "vid_0483".
    return "vid_" + juce::String::toHexString (vendorId).paddedLeft ('0', 4) + "&pid_" + juce::String::toHexString (productId).paddedLeft ('0', 4);
}

int AlsaCards::clientOf (const juce::String& identifier)
{
    const auto client = identifier.upToFirstOccurrenceOf ("-", false, false);
    const auto port = identifier.fromFirstOccurrenceOf ("-", false, false);

    // Without a dash the port part is empty, and "20-0-1" leaves "0-1" as the port, so both are
    // refused. Five digits at most keep getIntValue within an int.
    if (client.isEmpty() || port.isEmpty() || ! client.containsOnly ("0123456789") || ! port.containsOnly ("0123456789") || client.length() > 5 || port.length() > 5)
        return -1;

    return client.getIntValue();
}

std::optional<AlsaCards::UsbIds> AlsaCards::parseUsbId (const juce::String& text)
{
    const auto trimmed = text.trim();
    const auto vendor = trimmed.upToFirstOccurrenceOf (":", false, false);
    const auto product = trimmed.fromFirstOccurrenceOf (":", false, false);
    const juce::String hexDigits ("0123456789abcdefABCDEF");

    // Checked before converting, because getHexValue32 passes over characters that are not hex
    // digits. "0483:4454" becomes 1155 and 17492; a text with no colon has an empty product and is
    // refused.
    if (vendor.length() != 4 || product.length() != 4 || ! vendor.containsOnly (hexDigits) || ! product.containsOnly (hexDigits))
        return std::nullopt;

    return UsbIds { vendor.getHexValue32(), product.getHexValue32() };
}

#if JUCE_LINUX

std::map<int, int> AlsaCards::cardsOfClients (const std::set<int>& clients)
{
    std::map<int, int> cards;

    // Each client gets its key before anything can fail, since recognitionTexts reads the result
    // with at(), which throws on a missing key.
    for (auto client : clients)
        cards[client] = -1;

    snd_seq_t* seq = nullptr;

    // The empty set is tested first, so that no sequencer client is created just to ask nothing.
    if (clients.empty() || snd_seq_open (&seq, "default", SND_SEQ_OPEN_DUPLEX, SND_SEQ_NONBLOCK) < 0)
        return cards;

    snd_seq_client_info_t* info = nullptr;
    // Stack memory, gone when the function returns: it needs no free, and stays outside the loop,
    // which reuses it for each query.
    snd_seq_client_info_alloca (&info);

    // A client that has left since the ports were listed fails the query and keeps its -1.
    for (auto client : clients)
        if (snd_seq_get_any_client_info (seq, client, info) == 0)
            cards[client] = snd_seq_client_info_get_card (info);

    snd_seq_close (seq);
    return cards;
}

std::optional<AlsaCards::UsbIds> AlsaCards::usbIdsOfCard (int card, const juce::File& root)
{
    if (card < 0)
        return std::nullopt;

    const auto cardName = "card" + juce::String (card);

    // snd-usb-audio writes the ids for each of its cards.
    const auto usbid = root.getChildFile ("proc/asound").getChildFile (cardName).getChildFile ("usbid");

    // A usbid that does not parse is not the final answer: the search goes on in sysfs.
    if (usbid.existsAsFile())
        if (auto ids = parseUsbId (usbid.loadFileAsString()))
            return ids;

    // Otherwise the USB device above the card's interface, in sysfs.
    const auto device = root.getChildFile ("sys/class/sound").getChildFile (cardName).getChildFile ("device");
    char resolved[PATH_MAX];

    // The sysfs entry is reached through symbolic links, so its parents by name are not the
    // hardware above it; only the resolved path can be climbed.
    if (::realpath (device.getFullPathName().toRawUTF8(), resolved) == nullptr)
        return std::nullopt;

    // Climbs to the first folder holding both id files, for example from the interface 1-2:1.0 to
    // the device 1-2, and stops before "/", whose path is one character long.
    for (auto dir = juce::File (resolved); dir.getFullPathName().length() > 1; dir = dir.getParentDirectory())
    {
        const auto vendor = dir.getChildFile ("idVendor"), product = dir.getChildFile ("idProduct");

        if (vendor.existsAsFile() && product.existsAsFile())
            return parseUsbId (vendor.loadFileAsString().trim() + ":" + product.loadFileAsString().trim());
    }

    return std::nullopt;
}

std::optional<juce::String> AlsaCards::sequencerPorts (const juce::File& root)
{
    // Read to its end, as the kernel writes it: a /proc file says it holds 0 bytes.
    const auto fd = ::open (root.getChildFile ("proc/asound/seq/clients").getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC);

    if (fd < 0)
        return std::nullopt;

    std::string text;
    char buffer[4096];

    for (;;)
    {
        const auto n = ::read (fd, buffer, sizeof (buffer));

        // A read interrupted by a signal (EINTR) is tried again; the end of the file or another
        // error ends the loop.
        if (n > 0)
            text.append (buffer, (size_t) n);
        else if (n == 0 || errno != EINTR)
            break;
    }

    ::close (fd);

    // Client by client: "Client 128 : "Name" [User Legacy]", then its ports
    // ("  Port   0 : "Name" (RWeX)"), and whatever else a name's line break
    // puts there. Left out: the header's counts, the pools' counters and the
    // connections (indented by four: they change with traffic), and a client
    // with no port, which is what a program listing the ports comes and goes as.
    std::string ports, client;
    bool inClient = false, clientHasPorts = false;

    // Adds the gathered client to the result only if a port line was seen, then empties the buffer
    // for the next one.
    const auto endClient = [&] {
        if (clientHasPorts)
            ports += client;

        client.clear();
        clientHasPorts = false;
    };

    for (size_t start = 0; start < text.size();)
    {
        // With no newline left, find gives npos and min turns it into the text's size, so an
        // unterminated last line is still taken.
        const auto end = std::min (text.find ('\n', start), text.size());
        const auto line = text.substr (start, end - start);
        start = end + 1;

        // A header needs a number after "Client " (7 characters) and any padding, so "Client info"
        // does not count. The npos test must precede the indexing, and the cast keeps isdigit
        // defined for bytes above 127.
        const bool clientLine = line.rfind ("Client ", 0) == 0 && line.find_first_not_of (' ', 7) != std::string::npos && std::isdigit ((unsigned char) line[line.find_first_not_of (' ', 7)]);

        if (clientLine)
        {
            endClient();
            inClient = true;
        }

        const bool traffic = line.rfind ("    ", 0) == 0 || line.rfind ("  Output pool", 0) == 0 || line.rfind ("  Input pool", 0) == 0;

        if (! inClient || traffic || line.empty())
            continue;

        clientHasPorts = clientHasPorts || line.rfind ("  Port ", 0) == 0;
        client += line + "\n";
    }

    // No header follows the last client, so it is ended here. If no client has a port the result
    // is an empty text, which is not the same as nullopt.
    endClient();

    // Compared only, never shown: kept as the bytes were, whatever they hold.
    return juce::String::toHexString (ports.data(), (int) ports.size(), 0);
}

juce::String AlsaCards::serviceProblem (const juce::File& root)
{
    const auto seq = root.getChildFile ("dev/snd/seq");
    const auto path = seq.getFullPathName();
    struct stat info
    {};

    if (::stat (path.toRawUTF8(), &info) != 0)
        return TRANS ("no MIDI service: <path> does not exist (the ALSA sequencer is not loaded: sudo modprobe snd-seq)").replace ("<path>", path);

    if (::access (path.toRawUTF8(), R_OK | W_OK) != 0)
    {
        // Copied before getgrgid, which may change errno.
        const auto reason = juce::String (std::strerror (errno));
        // Null for a group id with no entry; the message then shows the number.
        const auto* group = ::getgrgid (info.st_gid);
        const auto groupName = group != nullptr ? juce::String (group->gr_name) : juce::String ((int) info.st_gid);

        return TRANS ("no access to the MIDI service: <path>: <reason>. Add your user to the group '<group>' that owns the sound devices (sudo usermod -aG <group> $USER), then log in again")
            .replace ("<group>", groupName)
            .replace ("<reason>", reason)
            .replace ("<path>", path);
    }

    return {};
}

#else

// As on Linux, each client asked for gets a key, here with -1.
std::map<int, int> AlsaCards::cardsOfClients (const std::set<int>& clients)
{
    std::map<int, int> cards;

    for (auto client : clients)
        cards[client] = -1;

    return cards;
}

// clang-format off
std::optional<AlsaCards::UsbIds> AlsaCards::usbIdsOfCard (int, const juce::File&) { return std::nullopt; }
std::optional<juce::String> AlsaCards::sequencerPorts (const juce::File&)          { return std::nullopt; }
juce::String AlsaCards::serviceProblem (const juce::File&)                  { return {}; }
// clang-format on

#endif
