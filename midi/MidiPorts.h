#pragma once

#include "midi/MidiPort.h"

#include <memory>
#include <optional>

/** The MIDI devices the tool can use: the platform's own ports first, then the
    virtual ports registered in this process (VirtualMidiPorts.h), in a stable
    order. Everything that lists or opens MIDI ports goes through here: any
    thread may call it, and its calls into the platform's MIDI service are made
    one at a time (MidiPorts.cpp).
*/
namespace MidiPorts
{
juce::Array<juce::MidiDeviceInfo> getInputDevices();
juce::Array<juce::MidiDeviceInfo> getOutputDevices();

/** A text that changes whenever the port lists may have changed, read
    without listing them: on Linux the sequencer's clients and ports (see
    AlsaCards::sequencerPorts) and this process's virtual ports. Listing the
    ports through alsa-lib while none is open makes a sequencer client come
    and go, which every other sequencer client is told of: a watch lists
    only when this has changed. Nothing where there is no such text (no
    sequencer, other platforms): list then.
*/
std::optional<juce::String> listChangeSignature();

/** The platform's own ports only, without this process's virtual ones. */
juce::Array<juce::MidiDeviceInfo> getPlatformInputDevices();
juce::Array<juce::MidiDeviceInfo> getPlatformOutputDevices();

/** Opens the input with this identifier; null for an empty identifier or a
    device that cannot be opened. The input is not started yet.
*/
std::unique_ptr<MidiInputPort> openInput (const juce::String& identifier, juce::MidiInputCallback* callback);

/** Opens the output with this identifier; null when it cannot be opened. */
std::unique_ptr<MidiOutputPort> openOutput (const juce::String& identifier);

/** What the user is told when a port cannot be opened: which port, that
    another program (a DAW, an editor) may hold it, and how to go on.
    `reason` is what the platform said, empty when it said nothing more than
    that opening failed (JUCE's ports never say more).
*/
juce::String cannotOpenText (bool isInput, const juce::String& name, const juce::String& reason = {});

/** What the user is told when a port chosen from a list is no longer listed
    (unplugged since): which port, and how to go on.
*/
juce::String goneText (bool isInput, const juce::String& name);

/** For each device, the text that tells whether it is the target device
    (rules/TargetPatterns.h tests it). On Windows the identifier, which is
    the device-interface path with the USB ids. On Linux, whose ALSA
    identifiers are only "client-port" numbers, what that path would
    carry: the USB ids of the port's card ("vid_0483&pid_4454 ") followed
    by the port's name, or the name alone for a card that is not USB.
    Virtual ports keep their identifiers.
*/
juce::StringArray recognitionTexts (const juce::Array<juce::MidiDeviceInfo>& devices);

/** Why the platform's MIDI service cannot be used (on Linux: the ALSA
    sequencer missing, or refused to this user), with the usual fix; empty
    when it can be used.
*/
juce::String platformServiceProblem();

/** Routes the platform's MIDI library's own diagnostics into this program
    instead of standard error (alsa-lib writes a line at each enumeration on
    a machine with no sequencer: two a second in an idle window). They are
    counted, never printed: a host says what is missing in its own words
    (platformServiceProblem), once. Affects nothing but those messages.
*/
void routePlatformDiagnostics();

/** How many diagnostics the platform's MIDI library has reported since
    routePlatformDiagnostics; any thread.
*/
int platformDiagnosticCount();

/** Ends what the platform's MIDI service keeps running once every port is
    closed. Wine's ALSA MIDI driver (winealsa.drv) runs a notification
    thread that wine ends only when the driver is unloaded, which never
    happens as a process ends: the thread is left inside a system call and
    the process faults on its way out, after its work is done. This tells
    the driver to end that thread. Does nothing on Windows itself, where
    there is no such driver, nor on other platforms.

    Called once, after JUCE's MIDI service has closed every port (after
    JUCE's shutdown), as the last thing before the process ends; no MIDI
    input delivers anything afterwards.
*/
void releasePlatformService();
}
