/*
 * Writes one update's record to the file named by the log option or into the default folder, and
 * tells the user on standard error what went differently from what they may expect. Environment
 * settings that are ignored are reported first, and only when no log path was given, since they
 * matter to the default folder alone. A failure to write is printed but not returned, so it leaves
 * the update's status as it was.
 */
#include "cli/flash/Records.h"
#include "cli/ExitCodes.h"
#include "cli/output/Messages.h"
#include "rules/HomeFolder.h"
#include "rules/OutsideText.h"

void keepRecord (const UpdateRecord& record, int status, const FlashOptions& flash, const juce::String& whose)
{
    if (flash.noLog)
        return;

    // A folder named in bytes that are not UTF-8 is not taken: said, as the record goes elsewhere.
    if (flash.logPath.isEmpty() && OutsideText::isIgnored ("XDG_STATE_HOME"))
        printError (whose + "XDG_STATE_HOME is not valid UTF-8 and is ignored");

    // An XDG_STATE_HOME that starts with "/" makes HOME irrelevant, so nothing is said then;
    // unset, or relative such as "state", it leaves HOME to matter.
    if (flash.logPath.isEmpty() && ! OutsideText::environment ("XDG_STATE_HOME").value_or ("").startsWithChar ('/') && HomeFolder::whyReplaced().isNotEmpty())
        printError (whose + "HOME is " + HomeFolder::whyReplaced() + " and is ignored: the home folder is the user database's");

    const auto named = fileFromArgument (flash.logPath);
    // An empty juce::File stands for failure in both cases, which the test below relies on.
    const auto written = flash.logPath.isNotEmpty() ? (record.writeTo (named) ? named : juce::File())
                                                    : record.writeInto (UpdateRecord::defaultFolder());

    const auto folder = UpdateRecord::defaultFolder();

    if (written == juce::File())
        printError (whose + "cannot write the update's record " + (flash.logPath.isNotEmpty() ? flash.logPath : folder == juce::File() ? juce::String ("(no home folder to keep it in)")
                                                                                                                                       : "into " + folder.getFullPathName()));
    else if (status != exitSuccess)
        printError (whose + "the update's record, to send with a support request: " + written.getFullPathName());
}
