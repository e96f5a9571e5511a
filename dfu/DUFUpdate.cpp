// The update worker: one thread for one update, which runs the procedure
// (UpdateFirmware.cpp) and reports setUpdating (0) at its end.
#include "dfu/MIDI_DFU.h"

MIDI_DFU::DUFUpdate::DUFUpdate (MIDI_DFU& ownerToUse, int address, std::shared_ptr<FirmwareImage> imageToSend)
    : juce::Thread ("DUFUpdate")
    , owner (ownerToUse)
    , startAddress (address)
    , image (std::move (imageToSend))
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
        owner.updateFirmware (startAddress, *image);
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
