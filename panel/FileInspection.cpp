#include "rules/FirmwareFileInfo.h"
#include "rules/PrintableText.h"
#include "rules/StartAddress.h"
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
    // A file that brings its own address shows it in the field, which cannot
    // be edited meanwhile: the user sees where the image goes. What the user
    // typed comes back with a file that brings none.
    if (info.kind == FirmwareFileInfo::Kind::readmeImage)
    {
        if (addressFromFile == 0)
            typedAddress = addressEditor->getText();

        addressFromFile = 1;
        startAddress = info.startAddress;
        addressEditor->setText (StartAddress::format (startAddress), true);
        addressEditor->setReadOnly (true);
    }
    else
    {
        if (addressFromFile != 0)
            addressEditor->setText (typedAddress, true);

        addressFromFile = 0;
        addressEditor->setReadOnly (false);
    }

    // The descriptions are shown as they are, untranslated, in their own
    // lines, with no other control or format character.
    fileInfoEditor->setText (PrintableText::ofLines (info.description), true);
    fileSizeEditor->setText (info.sizeLine.replaceFirstOccurrenceOf ("size:", TRANS ("size:")), true);
}
