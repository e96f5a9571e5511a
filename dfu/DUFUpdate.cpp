// The update worker: one thread for one update, which runs the procedure
// (UpdateFirmware.cpp) and reports setUpdating (0) at its end.
#include "dfu/MIDI_DFU.h"

MIDI_DFU::DUFUpdate::DUFUpdate (MIDI_DFU& ownerToUse, int address, juce::File file, std::optional<FirmwareFileInfo> inspection)
    : juce::Thread ("DUFUpdate")
    , owner (ownerToUse)
    , startAddress (address)
    , firmwareFile (std::move (file))
    , inspected (std::move (inspection))
{
}

MIDI_DFU::DUFUpdate::~DUFUpdate()
{
    waitForThreadToExit (2000);
}

void MIDI_DFU::DUFUpdate::run()
{
    if (! threadShouldExit())
    {
        owner.updateFirmware (startAddress, firmwareFile, inspected);
    }
    else
    {
        // Asked to stop before it began: nothing was sent.
        owner.elapsedTicks = 0;
        owner.lastUpdateResult = UpdateResult::stopped;

        UpdateReport r;
        r.phase = UpdateReport::Phase::finished;
        r.result = UpdateResult::stopped;
        r.address = (juce::uint32) startAddress;
        owner.report (r);
    }

    owner.awaitedReply = AwaitedReply::none;
    owner.setUpdating (0);
}
