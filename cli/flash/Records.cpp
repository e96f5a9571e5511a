#include "cli/flash/Records.h"
#include "cli/ExitCodes.h"
#include "cli/output/Messages.h"
#include "rules/PrintableText.h"

void keepRecord (const UpdateRecord& record, int status, const FlashOptions& flash, const juce::String& whose)
{
    if (flash.noLog)
        return;

    const auto named = fileFromArgument (flash.logPath);
    const auto written = flash.logPath.isNotEmpty() ? (record.writeTo (named) ? named : juce::File())
                                                    : record.writeInto (UpdateRecord::defaultFolder());

    const auto folder = UpdateRecord::defaultFolder();

    if (written == juce::File())
        printError (whose + "cannot write the update's record " + (flash.logPath.isNotEmpty() ? PrintableText::of (flash.logPath) : folder == juce::File() ? juce::String ("(no home folder to keep it in)")
                                                                                                                                                           : "into " + PrintableText::of (folder.getFullPathName())));
    else if (status != exitSuccess)
        printError (whose + "the update's record, to send with a support request: " + PrintableText::of (written.getFullPathName()));
}
