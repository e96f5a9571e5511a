#include "rules/FirmwareFileInfo.h"
#include "rules/PrintableText.h"
#include "panel/MainContentComponent.h"

void MainContentComponent::inspectFirmwareFile (juce::String path)
{
    // getChildFile keeps an absolute path as it is and never asserts on a relative one.
    firmwareFile = juce::File::getCurrentWorkingDirectory().getChildFile (path);
    filePathEditor->setText (PrintableText::of (path), true);

    showInspection (FirmwareFileInfo::inspect (firmwareFile));
}

void MainContentComponent::showInspection (const FirmwareFileInfo& info)
{
    if (info.kind == FirmwareFileInfo::Kind::readmeImage)
    {
        addressFromFile = 1;
        startAddress = info.startAddress;
    }
    else
    {
        addressFromFile = 0;
    }

    // The descriptions are shown as they are, untranslated, in their own
    // lines, with no other control or format character.
    fileInfoEditor->setText (PrintableText::ofLines (info.description), true);
    fileSizeEditor->setText (info.sizeLine.replaceFirstOccurrenceOf ("size:", TRANS ("size:")), true);
}
