#pragma once

#include "dfu/FirmwareImage.h"
#include "dfu/UpdateReport.h"
#include "midi/QEL_MIDI_IO.h"
#include "rules/FirmwareFileInfo.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

/** The DFU protocol engine: builds and sends the update protocol's SysEx
    messages, runs the identity handshake, classifies the device's replies,
    keeps the two 100 ms clocks and owns the update worker from its start to its
    end. It reports to the user interface only through its virtual
    notifications. The panel overrides them (it is the engine, as the design
    has it); every other host owns a ListenedEngine and listens to it through
    MIDI_DFU::Listener.

    Threads that call into an engine: the MIDI input's delivery thread
    (handleIncomingMidiMessage), the update worker (the notifications) and the
    message thread (the clock). A class derived from the engine calls
    stopEngine() first thing in its destructor, so none of them can reach an
    object whose derived part is already being destroyed: the panel does, and
    ListenedEngine does for every listener.
*/
class MIDI_DFU : public QEL_MIDI_IO,
                 public juce::Timer
{
public:
    enum DfuMessageType
    {
        // clang-format off
        identityRequest = 0,
        blockHeader     = 1,
        blockData       = 2
        // clang-format on
    };

    enum ReplyState
    {
        // clang-format off
        replyNone  = -1,
        replyAck   = 0,
        replyNack  = 1,
        replyOther = 2
        // clang-format on
    };

    /** How an update ended (dfu/UpdateReport.h). */
    using UpdateResult = ::UpdateResult;

    /** Which kind of reply a waiting thread is waiting for. A reply counts only
        when it is of that kind: the protocol's replies carry no sequence number,
        so a reply of another kind, or one that arrived before the request was
        sent, must never be taken as the answer.
    */
    enum class AwaitedReply
    {
        none,
        identity,   // the handshake: an identity reply
        deviceReply // a block header or data message: the device's 9-byte reply
    };

    // clang-format off
    static constexpr int identitySize      = 11;
    static constexpr int chunkSize         = 256;  // image bytes per data message
    static constexpr int maxDataBodySize   = 396;  // body of a data message of 128 words
    static constexpr int blockHeaderBodySize = 16;
    static constexpr int maxResends        = 5;    // refusals tolerated per update, in total
    static constexpr int dataReplyTimeoutMs = 2000;
    static constexpr int updateHandshakeTimeoutMs = 500;
    static constexpr int searchHandshakeTimeoutMs = 300; // a host's search, before any update: the window's discovery, the command line's
    // clang-format on

    /** How often a waiting update looks whether the device's ports are still listed. */
    static constexpr int presenceCheckMs = 250;

    class DUFUpdate;
    class Listener;

    MIDI_DFU();
    ~MIDI_DFU() override;

    /** The text reported when no device answers the handshake. */
    static juce::String noTargetDeviceText();

    //==============================================================================
    // Notifications to the user interface; empty here. They may be called on any
    // thread: the update worker, or whichever thread runs detectTargetDevice.
    virtual void showTargetDevice (juce::String text);
    virtual void showStatus (juce::String text);
    virtual void setUpdating (int isUpdating);

    /** Called by the update for every new value of the progress (0.0 to 1.0).
        Stores it in `progress`; an override that shares `progress` with another
        thread stores it under its own lock.
    */
    virtual void showProgress (double newProgress);

    /** Called with every step of an update as a value, on the update worker,
        right after showStatus has been given the step's line. Empty here.
    */
    virtual void updateReported (const UpdateReport& report);

    /** Called with every MIDI message the engine sends (sent true, on the sending
        thread) and every message its input delivers (sent false, on the MIDI
        input's thread), before anything else is done with it. Empty here.
    */
    virtual void traceMessage (bool sent, const juce::MidiMessage& message);

    //==============================================================================
    /** Sends the identity request and waits up to timeoutMs for the answer.
        Reports the display name, or "No target device detected!", through
        showTargetDevice. Returns 0 when a device answered, -1 otherwise.
    */
    int detectTargetDevice (int timeoutMs);

    /** Builds one message of the given DfuMessageType and sends it whole through
        the open output; with no output open nothing is sent.
    */
    void sendDfuMessage (const juce::uint8* bytes, int address, int count, int messageType);

    /** Writes the 16-byte body of a block header (without F0 and F7). */
    void buildBlockHeader (int address, int lengthInWords, juce::uint8* body) const;

    /** Writes the body of a data message (without F0 and F7); returns its length, 12 + 3 * numWords. */
    int buildDataMessage (int address, const juce::uint16* words, juce::uint8* body, int numWords) const;

    //==============================================================================
    /** Starts an update of `image` at word address `address`: the Start
        action's last steps. Sets the progress to 0, calls setUpdating (1),
        replaces the previous worker (waiting for it, should it still run) by a
        new one that has its own copy of the address and shares the image, and
        starts it.

        The worker sends the image from memory (FirmwareImage): read whole once,
        after the handshake, and checked against what the host inspected when
        the image was given that (it ends with "Update Fail,file changed!"
        before the block header if the file is no longer that image: another
        kind, length or Readme address). Called on the message thread.
    */
    void startUpdate (int address, std::shared_ptr<FirmwareImage> image);

    /** startUpdate with an image of its own, made of `file` and `inspected`. */
    void startUpdate (int address, const juce::File& file, std::optional<FirmwareFileInfo> inspected = {});

    /** For console hosts: starts the update as startUpdate does, then runs the
        message loop on this (the message) thread until the worker has ended, so
        the engine's clocks tick meanwhile. `shouldStop` is looked at whenever
        the loop wakes, at least every 100 ms; once it returns true the update is
        asked to stop. Returns how the update ended.
    */
    UpdateResult runUpdate (int address, std::shared_ptr<FirmwareImage> image, const std::function<bool()>& shouldStop = {});

    /** runUpdate for several engines at once (flash --all, one engine per
        device), all sending the one image: starts each one's update, then runs
        the message loop until every worker has ended. Once `shouldStop`
        returns true every running update is asked to stop. `whenAwake`, when
        given, is called on this thread each time the loop wakes (at least
        every 100 ms, and as each worker ends); it may start an engine's update
        again (startUpdate), and while it returns true the loop goes on even
        with no worker running (a host waiting for a device to come back).
        Returns how each engine's last update ended, in the engines' order.
    */
    static std::vector<UpdateResult> runUpdates (const std::vector<MIDI_DFU*>& engines, int address,
                                                 const std::shared_ptr<FirmwareImage>& image,
                                                 const std::function<bool()>& shouldStop = {},
                                                 const std::function<bool()>& whenAwake = {});

    /** True while an update worker is running. */
    bool isUpdateRunning() const;

    /** Asks a running update worker to stop, without waiting for it. */
    void requestUpdateStop();

    /** Asks a running update worker to stop and waits until it has ended. */
    void stopUpdate();

    /** Stops every thread that can call into this object: the update worker,
        the MIDI input's deliveries (the input is released) and the clock. A
        class derived from the engine calls this first in its destructor; it
        does nothing the second time. Called on the message thread.
    */
    void stopEngine();

    /** Writes `image` into the device at word address `address`, reporting
        each step through showStatus and showProgress. Runs on the update
        worker; ends early when that thread is asked to exit. See startUpdate.
    */
    void updateFirmware (int address, FirmwareImage& image);

    /** False once a port the engine has open is no longer in the platform's
        device lists (the device was unplugged, or its raw stream failed). True
        with no port open: there is nothing to lose.
    */
    bool openPortsStillListed() const;

    /** The display name of a device from its eleven identity bytes, every
        control character in it replaced (rules/PrintableText.h).
    */
    static juce::String displayNameFor (const juce::uint8* identity);

    //==============================================================================
    void handleIncomingMidiMessage (juce::MidiInput* source, const juce::MidiMessage& message) override;

    /** The engine's clock (juce::Timer, from construction): it counts an
        update's time-outs and seconds in tenths of a second.
    */
    static constexpr int clockPeriodMs = 100;
    void timerCallback() override;

    //==============================================================================
    int startAddress = 0;
    juce::File firmwareFile;
    juce::WaitableEvent replyEvent { false };
    std::atomic<int> waitTicks { 0 };
    std::atomic<int> elapsedTicks { 0 };
    std::atomic<int> replyState { replyNone };
    int addressFromFile = 0;
    std::atomic<juce::uint8> deviceIdentity[identitySize] {};

    /** The identity of the device that answered the latest handshake, kept as
        it answered: deviceIdentity takes any identity reply that comes, asked
        for or not, so only this names the device a handshake found.
    */
    std::atomic<juce::uint8> answeredIdentity[identitySize] {};
    double progress = 0.0;
    std::unique_ptr<DUFUpdate> updateThread;

    std::atomic<UpdateResult> lastUpdateResult { UpdateResult::notRun };
    std::atomic<AwaitedReply> awaitedReply { AwaitedReply::none };

    /** Whether the latest handshake was answered, as a value: set before
        showTargetDevice reports it, so a host need not compare display texts.
    */
    std::atomic<bool> deviceAnswered { false };

private:
    friend class DUFUpdate;
    class UpdateRun;

    /** Hands one step of an update to the hosts: its status line through
        showStatus, then the value through updateReported. The one place that
        turns a report into the line the window shows.
    */
    void report (const UpdateReport& report);

    /** Makes the next reply of this kind the answer: forgets the state and any
        wake-up left by earlier replies. Called just before the request is sent.
    */
    void expectReply (AwaitedReply kind);

    /** What a wait for a device reply found (see awaitDeviceReply). */
    enum class WaitOutcome
    {
        reply,
        timeOut,
        stopped,
        deviceGone
    };

    /** Waits until the reply to the message sent at `sentAtMs` has been
        classified, up to `timeoutMs` after the send. A reply that arrived later
        than that is not used, however late the worker looks at it. Looks at
        the device's presence and at a stop request meanwhile.
    */
    WaitOutcome awaitDeviceReply (double sentAtMs, double timeoutMs);

    /** A reply is classified whole (what is awaited, the state, its time, the
        wake-up) under replyLock, and expectReply resets the same under it: a
        reply for one message can never count for the next.
    */
    std::mutex replyLock;
    std::atomic<double> replyArrivedMs { 0.0 }; // when the classified reply arrived

    void copyDeviceHeader (juce::uint8* header) const;
    void sendWhole (const juce::uint8* message, int size);

    bool engineStopped = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MIDI_DFU)
};

/** The worker thread of one update: runs updateFirmware on its owner with the
    start address and image it was given, then reports setUpdating (0).
*/
class MIDI_DFU::DUFUpdate : public juce::Thread
{
public:
    DUFUpdate (MIDI_DFU& owner, int startAddress, std::shared_ptr<FirmwareImage> image);

    /** Waits up to 2000 ms for the thread; the base destructor then stops it. */
    ~DUFUpdate() override;

    void run() override;

    MIDI_DFU& owner;

private:
    const int startAddress;
    const std::shared_ptr<FirmwareImage> image;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DUFUpdate)
};

/** What a host that is not the window hears from its engine (a ListenedEngine).
    Each call comes on the thread the notification came on: the update worker,
    the MIDI input's delivery thread (messageTraced with sent false), or the
    thread that ran the handshake. Every call is empty by default.
*/
class MIDI_DFU::Listener
{
public:
    virtual ~Listener() = default;

    /** A handshake's outcome: the device's display name when it answered,
        else "No target device detected!".
    */
    virtual void deviceReported (const juce::String& text, bool answered) { juce::ignoreUnused (text, answered); }

    /** One step of an update (its status line is report.statusLine()). */
    virtual void updateReported (const UpdateReport& report) { juce::ignoreUnused (report); }

    /** True as an update starts, false as its worker ends, whatever the outcome. */
    virtual void updatingChanged (bool isUpdating) { juce::ignoreUnused (isUpdating); }

    virtual void progressChanged (double progress) { juce::ignoreUnused (progress); }

    /** Every MIDI message the engine sends (sent true) or its input delivers. */
    virtual void messageTraced (bool sent, const juce::MidiMessage& message) { juce::ignoreUnused (sent, message); }
};

/** The engine for every host but the window: forwards each notification to
    its listener, and stops the threads that call into it (the worker, the
    MIDI input, the clock) in its destructor, before the listener can go.
    The listener must outlive the engine.
*/
class ListenedEngine final : public MIDI_DFU
{
public:
    explicit ListenedEngine (Listener& listenerToUse)
        : listener (listenerToUse)
    {}
    ~ListenedEngine() override { stopEngine(); }

    // clang-format off
    void showTargetDevice (juce::String text) override   { listener.deviceReported (text, deviceAnswered.load()); }
    void updateReported (const UpdateReport& r) override { listener.updateReported (r); }
    void setUpdating (int isUpdating) override           { listener.updatingChanged (isUpdating != 0); }
    // clang-format on

    void showProgress (double newProgress) override
    {
        MIDI_DFU::showProgress (newProgress);
        listener.progressChanged (newProgress);
    }

    void traceMessage (bool sent, const juce::MidiMessage& message) override { listener.messageTraced (sent, message); }

private:
    Listener& listener;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ListenedEngine)
};
