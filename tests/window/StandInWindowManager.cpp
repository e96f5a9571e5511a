// The two things a window manager does for the window test under Xvfb, which
// has none:
//   stand_in_wm prepare        creates the atoms a window manager would have
//                              created, so the application can register for
//                              WM_DELETE_WINDOW (JUCE only looks atoms up);
//   stand_in_wm close WINDOW   sends the close request a window manager sends
//                              when its close button is pressed: a WM_PROTOCOLS
//                              client message carrying WM_DELETE_WINDOW;
//   stand_in_wm wake WINDOW    sends a client message the application ignores.
//
// Why wake: JUCE's event loop on Linux reads X events only when the display's
// socket is readable. An event that Xlib had already read off the socket while
// the message thread waited for some reply of its own sits in Xlib's queue
// until the next event arrives. The probe's control map makes no round trips
// (tests/window/ControlMap.cpp); JUCE itself makes a few, rarely. On a desktop
// the next pointer motion comes soon; under Xvfb nothing else comes, so a test
// that sees its close request unanswered sends one event more to have the
// queue read, and says so.
#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

int main (int argc, char** argv)
{
    const bool prepare = argc == 2 && std::strcmp (argv[1], "prepare") == 0;
    const bool close = argc == 3 && std::strcmp (argv[1], "close") == 0;
    const bool wake = argc == 3 && std::strcmp (argv[1], "wake") == 0;

    if (! prepare && ! close && ! wake)
    {
        std::fprintf (stderr, "usage: stand_in_wm prepare | stand_in_wm close WINDOW_ID | stand_in_wm wake WINDOW_ID\n");
        return 2;
    }

    Display* display = XOpenDisplay (nullptr);

    if (display == nullptr)
    {
        std::fprintf (stderr, "stand_in_wm: cannot open the display\n");
        return 1;
    }

    const Atom protocols = XInternAtom (display, "WM_PROTOCOLS", False);
    const Atom deleteWindow = XInternAtom (display, "WM_DELETE_WINDOW", False);

    if (prepare)
    {
        for (const char* name : { "WM_TAKE_FOCUS", "_NET_WM_PING", "WM_CHANGE_STATE", "WM_STATE", "_NET_WM_USER_TIME",
                                  "_NET_ACTIVE_WINDOW", "_NET_WM_PID", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE",
                                  "_NET_WM_STATE_HIDDEN", "_NET_WM_WINDOW_TYPE_NORMAL", "_MOTIF_WM_HINTS" })
            XInternAtom (display, name, False);
    }
    else
    {
        XEvent event {};
        event.xclient.type = ClientMessage;
        event.xclient.window = (Window) std::strtoul (argv[2], nullptr, 0);
        event.xclient.message_type = close ? protocols : XInternAtom (display, "TONFLASHER_WAKE", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = close ? (long) deleteWindow : 0L;
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent (display, event.xclient.window, False, NoEventMask, &event);
    }

    XFlush (display);
    XCloseDisplay (display);
    return 0;
}
