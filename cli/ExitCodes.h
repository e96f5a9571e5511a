#pragma once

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
