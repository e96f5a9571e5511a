#pragma once

#include "dfu/UpdateReport.h"

/** The exit status of tonflasher-cli; `--help` lists them. */
enum ExitCode
{
    // clang-format off
    exitSuccess      = 0,   // the update ended with "Update Sucess!" (or the command did its job)
    exitFailure      = 1,   // anything else that went wrong
    exitUsage        = 2,   // bad command line
    exitNoDevice     = 3,   // no target device answered, or the named port does not exist
    exitBadFile      = 4,   // the firmware file is missing, unreadable, not a regular file or too large
    exitRefused      = 5,   // the device refused a message a sixth time ("Update Fail,Nack!")
    exitAborted      = 6,   // the device aborted the update ("Update Fail,Abort!")
    exitTimedOut     = 7,   // the device stopped answering ("Update Fail,time out!")
    exitOutOfRange   = 8,   // the image would reach beyond the 28-bit word addresses
    exitFileChanged  = 9,   // the file changed between its inspection and the update ("Update Fail,file changed!")
    exitChecksum     = 10,  // the file's SHA-256 is not the one --sha256 gave ("Update Fail,checksum mismatch!")
    exitInterrupted  = 130  // stopped by Ctrl-C
    // clang-format on
};

/** What each exit status means, as --help lists them. */
struct ExitStatusMeaning
{
    int status;
    const char* meaning;
};

// clang-format off
inline constexpr ExitStatusMeaning exitStatusMeanings[] = {
    { exitSuccess,     "success (\"Update Sucess!\" for flash)" },
    { exitFailure,     "other failure, or standard output could not be written (for a command but flash)" },
    { exitUsage,       "bad command line, or a port named or found ambiguously" },
    { exitNoDevice,    "no target device answered, or a named port does not exist" },
    { exitBadFile,     "the firmware file is missing, unreadable, not a regular file or too large" },
    { exitRefused,     "the device refused a message once too often (\"Update Fail,Nack!\")" },
    { exitAborted,     "the device aborted the update (\"Update Fail,Abort!\")" },
    { exitTimedOut,    "the device stopped answering (\"Update Fail,time out!\")" },
    { exitOutOfRange,  "the image would reach beyond the 28-bit word addresses" },
    { exitFileChanged, "the file changed between its inspection and the update (\"Update Fail,file changed!\"); nothing was written" },
    { exitChecksum,    "the file's SHA-256 is not the one --sha256 gave (\"Update Fail,checksum mismatch!\"); nothing was written" },
    { exitInterrupted, "interrupted (Ctrl-C)" },
};
// clang-format on

/** The exit status for how an update ended. */
inline int exitStatusFor (UpdateResult result)
{
    using R = UpdateResult;

    switch (result)
    {
        // clang-format off
        case R::success:           return exitSuccess;
        case R::noDevice:          return exitNoDevice;
        case R::fileMissing:
        case R::readError:
        case R::fileTooLarge:      return exitBadFile;
        case R::fileChanged:       return exitFileChanged;
        case R::checksumMismatch:  return exitChecksum;
        case R::addressOutOfRange: return exitOutOfRange;
        case R::refused:           return exitRefused;
        case R::aborted:           return exitAborted;
        case R::timeOut:           return exitTimedOut;
        case R::stopped:           return exitInterrupted;
        case R::notRun:            break;
            // clang-format on
    }

    return exitFailure;
}
