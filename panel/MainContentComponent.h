#pragma once

#include "dfu/MIDI_DFU.h"
#include "dfu/UpdateRecord.h"
#include "panel/CandidateRetries.h"
#include "panel/QuietProgressBar.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The updater panel: the whole content of the main window, and at the same
    time the update engine (it derives from MIDI_DFU, which owns the MIDI ports).
    It lists the MIDI ports, finds and names the target device, inspects the
    chosen firmware file, starts an update and shows what the engine reports.

    Layout, colours and the constructor: MainContentComponent.cpp.
    Discovery, device choice and presence check: DeviceDiscovery.cpp.
    File inspection: FileInspection.cpp.
    The record of each update: UpdateRecording.cpp.
    Buttons, file drop, notifications and teardown: PanelActions.cpp.
*/
class MainContentComponent : public juce::Component,
                             public juce::FileDragAndDropTarget,
                             public MIDI_DFU,
                             public juce::MultiTimer,
                             public juce::Button::Listener,
                             public juce::ComboBox::Listener
{
public:
    static constexpr int deviceWatchTimerId = 1;
    static constexpr int deviceWatchPeriodMs = 500;
    static constexpr int handshakeTimeoutMs = 300;
    static constexpr int startupPauseMs = 500;

    MainContentComponent();
    ~MainContentComponent() override;

    //==============================================================================
    void paint (juce::Graphics& g) override;
    void resized() override;

    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;

    void showTargetDevice (juce::String text) override;
    void updateReported (const UpdateReport& report) override;
    void traceMessage (bool sent, const juce::MidiMessage& message) override;

    /** The record the latest update wrote, or none. */
    juce::File latestRecord() const;
    void showStatus (juce::String text) override;
    void setUpdating (int isUpdating) override;
    void showProgress (double newProgress) override;

    using MIDI_DFU::timerCallback;
    void timerCallback (int timerID) override;

    void buttonClicked (juce::Button* button) override;
    void comboBoxChanged (juce::ComboBox* box) override;

    /** Discovery: lists the ports, opens the first target candidates, runs the handshake. */
    void refreshMidiDevices();

    /** Records the file as the image to write and shows its path, description and size. */
    void inspectFirmwareFile (juce::String path);

    /** The six controls an update locks, in the order setUpdating changes them. */
    juce::Array<juce::Component*> lockedControls() const;

    //==============================================================================
    bool deviceWatchArmed = false;     // a found device's ports are open and watched for presence
    int watchTicks = 0;                // how often the watch's tick has come, for whoever waits for it
    CandidateRetries candidateRetries; // when the watch asks a silent new candidate again
    int selectedInputIndex = 0;
    int selectedOutputIndex = 0;

    std::unique_ptr<QuietProgressBar> progressBar;
    std::unique_ptr<juce::TextButton> fileButton;
    std::unique_ptr<juce::TextButton> startUpdateButton;
    std::unique_ptr<juce::TextEditor> filePathEditor;
    std::unique_ptr<juce::ComboBox> midiOutBox;
    std::unique_ptr<juce::ComboBox> midiInBox;
    std::unique_ptr<juce::Label> midiOutLabel;
    std::unique_ptr<juce::Label> midiInLabel;
    std::unique_ptr<juce::TextButton> refreshButton;
    std::unique_ptr<juce::Label> targetDeviceLabel;
    std::unique_ptr<juce::TextEditor> targetDeviceEditor;
    std::unique_ptr<juce::Label> addressLabel;
    std::unique_ptr<juce::TextEditor> addressEditor;
    std::unique_ptr<juce::TextEditor> statusEditor;
    std::unique_ptr<juce::TextEditor> fileSizeEditor;
    std::unique_ptr<juce::Label> statusLabel;
    std::unique_ptr<juce::TextEditor> fileInfoEditor;

private:
    void runStartAction();

    /** Takes a file's kind and Readme address into the engine and shows its description and size. */
    void showInspection (const FirmwareFileInfo& info);
    juce::String typedAddress; // the address field's text before a file brought its own address
    void nameControls();
    void runStartupSearch();
    void resetDeviceBoxes();

    /** The watch's two duties on each tick: while a found device's ports are
        open, whether they are still listed; while none is, whether a new
        target candidate has been plugged in (then the same discovery as
        "refresh"). DeviceDiscovery.cpp.
    */
    void checkDevicePresence();
    void lookForNewTarget();
    /** Discovers each device among `candidates` (identifiers in these lists, the tick's) in turn until one answers. */
    void askEach (const juce::StringArray& candidates, const juce::Array<juce::MidiDeviceInfo>& inputs, const juce::Array<juce::MidiDeviceInfo>& outputs);

    /** The discovery "refresh" runs, opening a candidate among `newPorts`
        (identifiers) before the others; the watch's runs show a port problem
        only when it is not the one shown last.
    */
    void discover (const juce::StringArray& newPorts, bool sayKnownProblems);
    void showNewPlatformProblem();

    // The ports the device boxes show, in their order: an entry chosen opens
    // the port it names, never the one now at its position. Message thread.
    juce::Array<juce::MidiDeviceInfo> boxInputs, boxOutputs;

    // What the watch compares on each tick; all on the message thread.
    juce::Array<juce::MidiDeviceInfo> seenInputs, seenOutputs; // the port lists it saw last
    std::optional<juce::String> listedSignature;               // MidiPorts::listChangeSignature when it listed last
    int panelChosenInput = -1, panelChosenOutput = -1;         // the entries the panel selected itself
    juce::String handChosenInput, handChosenOutput;            // identifiers of ports the user chose in a box
    int platformReportsSeen = 0;                               // the platform library's reports already taken into account

    void beginRecord (std::shared_ptr<const FirmwareImage> image);
    void recordDevice (const juce::String& text);
    void finishRecord();

    mutable std::mutex recordLock;               // guards the two below: the worker and the MIDI threads report, Start begins
    std::unique_ptr<UpdateRecord> currentRecord; // while an update started here runs
    juce::File latestRecordFile;

    /** Shows why the ports cannot be used in the status line; nothing for an empty text. */
    void showPortProblem (const juce::String& problem);
    void clearPortProblem();
    juce::String shownPortProblem; // the last one shown, until a device answers or the problem goes

    // True between setUpdating (1) and setUpdating (0); the presence check waits meanwhile.
    bool updateRunning = false;

    /** Copies the worker's latest progress into `progress` on the message thread. */
    struct ProgressUpdater : public juce::AsyncUpdater
    {
        explicit ProgressUpdater (MainContentComponent& p)
            : owner (p)
        {}
        ~ProgressUpdater() override { cancelPendingUpdate(); }
        void handleAsyncUpdate() override;
        MainContentComponent& owner;
    };

    std::atomic<double> pendingProgress { 0.0 };
    ProgressUpdater progressUpdater { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainContentComponent)
};
