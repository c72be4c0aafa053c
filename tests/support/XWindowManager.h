#pragma once

// What a test asks of an X server in a window manager's place, kept apart because Xlib's macros clash with the
// framework's names.
#include <string>

namespace velmora::test
{
/** Whether the window's WM_PROTOCOLS lists WM_DELETE_WINDOW, which a window manager checks before it asks a window
    to close (without it, a window manager kills the client instead). */
bool windowAcceptsCloseRequests (const std::string& display, unsigned long window);

/** Sends the WM_DELETE_WINDOW message a window manager sends when its close button is pressed; false when the
    display cannot be opened. */
bool sendCloseRequest (const std::string& display, unsigned long window);

/** Moves and resizes a top-level window as a window manager does on the user's behalf. */
bool moveAndResizeWindow (const std::string& display, unsigned long window, int x, int y, int width, int height);

/** A click of the left button at a point of the window (pixels from its top left), as the X server delivers one:
    the pointer moves there, then the button goes down and up. */
bool clickInWindow (const std::string& display, unsigned long window, int x, int y);

/** Presses and releases a key (an X keysym name: "Down", "Return", "space") in the window. */
bool pressKey (const std::string& display, unsigned long window, const std::string& keysymName);
} // namespace velmora::test
