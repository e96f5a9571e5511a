#include "midi/AlsaCards.h"
#include "support/TempFiles.h"

#include <gtest/gtest.h>

#if JUCE_LINUX
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace
{
/** A small tree standing in for the kernel's files: /proc/asound and /sys. */
struct KernelFiles
{
    TempFile holder { {} };
    juce::File root = holder.folder;

    void write (const juce::String& path, const juce::String& text)
    {
        auto f = root.getChildFile (path);
        f.getParentDirectory().createDirectory();
        f.replaceWithText (text, false, false, "\n"); // as the kernel writes it: no CR
    }

    // /sys/class/sound/cardN/device -> the USB interface, whose parent is the USB device.
    void linkCardToUsbInterface (int card, const juce::String& usbDevice)
    {
        const auto interface = root.getChildFile ("sys/devices/pci0000:00/usb1/" + usbDevice + "/" + usbDevice + ":1.0");
        interface.createDirectory();
        const auto cardDir = root.getChildFile ("sys/class/sound/card" + juce::String (card));
        cardDir.createDirectory();
        ASSERT_EQ (::symlink (interface.getFullPathName().toRawUTF8(), cardDir.getChildFile ("device").getFullPathName().toRawUTF8()), 0);
    }
};
} // namespace

TEST (AlsaCards, UsbIdsFromTheCardsUsbidFile)
{
    KernelFiles kernel;
    kernel.write ("proc/asound/card1/usbid", "0483:4454\n");

    const auto ids = AlsaCards::usbIdsOfCard (1, kernel.root);
    ASSERT_TRUE (ids.has_value());
    EXPECT_EQ (ids->asInterfacePathText(), "vid_0483&pid_4454");
}

TEST (AlsaCards, UsbIdsFromTheUsbDeviceAboveTheCardInSysfs)
{
    KernelFiles kernel;
    kernel.linkCardToUsbInterface (2, "1-1");
    kernel.write ("sys/devices/pci0000:00/usb1/1-1/idVendor", "1fc9\n");
    kernel.write ("sys/devices/pci0000:00/usb1/1-1/idProduct", "5250\n");

    const auto ids = AlsaCards::usbIdsOfCard (2, kernel.root);
    ASSERT_TRUE (ids.has_value());
    EXPECT_EQ (ids->asInterfacePathText(), "vid_1fc9&pid_5250");
}

TEST (AlsaCards, CardsThatAreNotUsbHaveNoIds)
{
    KernelFiles kernel;
    kernel.write ("proc/asound/card0/id", "PCH\n"); // a built-in card: no usbid
    kernel.write ("proc/asound/card3/usbid", "not an id\n");

    EXPECT_FALSE (AlsaCards::usbIdsOfCard (0, kernel.root).has_value());
    EXPECT_FALSE (AlsaCards::usbIdsOfCard (3, kernel.root).has_value());
    EXPECT_FALSE (AlsaCards::usbIdsOfCard (-1, kernel.root).has_value()); // a client of no card
}

TEST (AlsaCards, UsbidTextIsReadStrictly)
{
    EXPECT_EQ (AlsaCards::parseUsbId ("0483:4454")->asInterfacePathText(), "vid_0483&pid_4454");
    EXPECT_EQ (AlsaCards::parseUsbId ("1FC9:4454\n")->asInterfacePathText(), "vid_1fc9&pid_4454");

    for (auto* bad : { "", "0483", "0483:", "483:4454", "0483:44545", "zz83:4454", "0483-4454" })
        EXPECT_FALSE (AlsaCards::parseUsbId (bad).has_value()) << bad;
}

TEST (AlsaCards, ClientOfAJuceAlsaIdentifier)
{
    EXPECT_EQ (AlsaCards::clientOf ("20-0"), 20);
    EXPECT_EQ (AlsaCards::clientOf ("128-3"), 128);

    for (auto* other : { "", "20", "20-", "-0", "sim:DFU-MIDI:in", "a-0", "\\\\?\\usb#vid_0483&pid_4454" })
        EXPECT_EQ (AlsaCards::clientOf (other), -1) << other;
}

TEST (AlsaCards, MissingSequencerIsExplained)
{
    KernelFiles kernel;
    EXPECT_EQ (AlsaCards::serviceProblem (kernel.root),
               "no MIDI service: " + kernel.root.getChildFile ("dev/snd/seq").getFullPathName() + " does not exist (the ALSA sequencer is not loaded: sudo modprobe snd-seq)");

    kernel.write ("dev/snd/seq", {});
    EXPECT_EQ (AlsaCards::serviceProblem (kernel.root), "");
}

// The sequencer's clients and ports, read without opening a client: the
// counters and connections that change with traffic are left out, a port
// that comes or goes is not.
TEST (AlsaCards, SequencerPortsChangeWithPortsNotWithTraffic)
{
    KernelFiles kernel;
    EXPECT_FALSE (AlsaCards::sequencerPorts (kernel.root).has_value());

    const auto clients = [] (int cellsInUse, bool connected, bool withGadget) {
        juce::String text ("Client info\n  cur  clients : 3\n  peak clients : 4\n  max  clients : 192\n\n"
                           "Client   0 : \"System\" [Kernel Legacy]\n  Port   0 : \"Timer\" (Rwe-)\n  Port   1 : \"Announce\" (R-e-)\n");
        text << "Client  14 : \"Midi Through\" [Kernel Legacy]\n  Port   0 : \"Midi Through Port-0\" (RWe-)\n";

        if (connected)
            text << "    Connecting To: 128:0\n";

        text << "  Output pool :\n    Pool size          : 500\n    Cells in use       : " << cellsInUse << "\n";

        if (withGadget)
            text << "Client  20 : \"Syrnavelt DFU-MIDI\" [Kernel Legacy]\n  Port   0 : \"Syrnavelt DFU-MIDI MIDI 1\" (RWeX)\n";

        return text;
    };

    kernel.write ("proc/asound/seq/clients", clients (0, false, false));
    const auto idle = AlsaCards::sequencerPorts (kernel.root);
    ASSERT_TRUE (idle.has_value());

    kernel.write ("proc/asound/seq/clients", clients (7, true, false));
    EXPECT_EQ (AlsaCards::sequencerPorts (kernel.root), idle);

    // Another program listing the ports: a client with no port, for a moment.
    kernel.write ("proc/asound/seq/clients", clients (0, false, false) + "Client 129 : \"Lister\" [User Legacy]\n  Output pool :\n    Pool size          : 500\n");
    EXPECT_EQ (AlsaCards::sequencerPorts (kernel.root), idle);

    kernel.write ("proc/asound/seq/clients", clients (0, false, true));
    EXPECT_NE (AlsaCards::sequencerPorts (kernel.root), idle);

    // A name with a line break in it (the kernel writes it as it is), renamed after the break.
    const auto named = [&] (const char* rest) {
        kernel.write ("proc/asound/seq/clients", clients (0, false, false) + "Client  20 : \"Synth\" [Kernel Legacy]\n  Port   0 : \"Synth\r\n" + rest + "\" (RWeX)\n");
        return AlsaCards::sequencerPorts (kernel.root);
    };
    EXPECT_NE (named ("one"), named ("two"));
}

// /proc files say they hold 0 bytes: the list is read to its end all the same
// (a pipe stands in for one here, which has no size either).
TEST (AlsaCards, SequencerPortsAreReadToTheEndOfAFileThatSaysItIsEmpty)
{
    KernelFiles kernel;
    const juce::String text ("Client 20 : \"Syrnavelt DFU-MIDI\" [Kernel Legacy]\n  Port   0 : \"Syrnavelt DFU-MIDI MIDI 1\" (RWeX)\n");
    kernel.write ("proc/asound/seq/clients", text);
    const auto fromAFile = AlsaCards::sequencerPorts (kernel.root);
    ASSERT_TRUE (fromAFile.has_value());
    ASSERT_NE (*fromAFile, "");

    const auto fifo = kernel.root.getChildFile ("proc/asound/seq/clients");
    ASSERT_TRUE (fifo.deleteFile());
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    std::thread writer ([&] {
        const auto fd = ::open (fifo.getFullPathName().toRawUTF8(), O_WRONLY); // waits for the reader
        ASSERT_GE (fd, 0);
        EXPECT_EQ (::write (fd, text.toRawUTF8(), text.getNumBytesAsUTF8()), (ssize_t) text.getNumBytesAsUTF8());
        ::close (fd);
    });
    const auto fromAPipe = AlsaCards::sequencerPorts (kernel.root);
    writer.join();

    EXPECT_EQ (fromAPipe, fromAFile);
}
#endif
