/* The smallest program that shows how a process that has used WinMM's MIDI
   ends under wine: it lists the MIDI devices, optionally opens, starts, stops,
   resets and closes the first input and output, and returns from main.
   usage: winmm_exit.exe [list|open] [release]
     list      count the devices only (the default)
     open      also open and close the first input and output, in the order
               WinMM asks for (midiInStop, midiInReset, midiInClose)
     release   before returning, let wine's MIDI driver end its notification
               thread, as MidiPorts::releasePlatformService does
   Built by scripts/windows.sh; run in the USB-MIDI test machine. */
#include <windows.h>
#include <mmsystem.h>
#include <stdio.h>
#include <string.h>

static void CALLBACK onInput (HMIDIIN in, UINT msg, DWORD_PTR instance, DWORD_PTR p1, DWORD_PTR p2)
{
    (void) in;
    (void) msg;
    (void) instance;
    (void) p1;
    (void) p2;
}

int main (int argc, char** argv)
{
    int open = 0, release = 0;

    for (int i = 1; i < argc; ++i)
    {
        // clang-format off
        open    |= strcmp (argv[i], "open") == 0;
        release |= strcmp (argv[i], "release") == 0;
        // clang-format on
    }

    printf ("inputs %u, outputs %u\n", midiInGetNumDevs(), midiOutGetNumDevs());

    if (open && midiInGetNumDevs() > 0 && midiOutGetNumDevs() > 0)
    {
        HMIDIIN in = NULL;
        HMIDIOUT out = NULL;
        printf ("midiInOpen %u\n", midiInOpen (&in, 0, (DWORD_PTR) onInput, 0, CALLBACK_FUNCTION));
        printf ("midiInStart %u\n", midiInStart (in));
        printf ("midiOutOpen %u\n", midiOutOpen (&out, 0, 0, 0, CALLBACK_NULL));
        printf ("midiInStop %u\n", midiInStop (in));
        printf ("midiInReset %u\n", midiInReset (in));
        printf ("midiInClose %u\n", midiInClose (in));
        printf ("midiOutClose %u\n", midiOutClose (out));
    }

    if (release)
    {
        HMODULE driver = GetModuleHandleA ("winealsa.drv");
        LRESULT (CALLBACK * proc)
        (DWORD_PTR, HDRVR, UINT, LPARAM, LPARAM) = NULL;

        if (driver != NULL)
            proc = (LRESULT (CALLBACK*) (DWORD_PTR, HDRVR, UINT, LPARAM, LPARAM)) (void*) GetProcAddress (driver, "DriverProc");

        printf ("wine's MIDI driver %s\n", proc != NULL ? "released" : "not loaded");

        if (proc != NULL)
            proc (0, 0, DRV_FREE, 0, 0);
    }

    printf ("returning from main\n");
    fflush (stdout);
    return 0;
}
