#include "support/XWindowManager.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <memory>

namespace velmora::test
{
namespace
{
    struct DisplayCloser
    {
        void operator() (Display* display) const { XCloseDisplay (display); }
    };

    std::unique_ptr<Display, DisplayCloser> openDisplay (const std::string& name)
    {
        // A window that is gone by the time a request arrives is not this helper's failure to report.
        XSetErrorHandler ([] (Display*, XErrorEvent*)
            { return 0; });
        return std::unique_ptr<Display, DisplayCloser> (XOpenDisplay (name.c_str()));
    }

    /** Fills what a pointer or key event (XMotionEvent, XButtonEvent, XKeyEvent) says about where it happens. */
    template <typename InputEvent>
    void address (InputEvent& event, int type, Display* display, unsigned long window, int x, int y)
    {
        event.type = type;
        event.display = display;
        event.window = window;
        event.root = DefaultRootWindow (display);
        event.subwindow = None;
        event.time = CurrentTime;
        event.x = x;
        event.y = y;
        event.same_screen = True;
    }
} // namespace

bool windowAcceptsCloseRequests (const std::string& displayName, unsigned long window)
{
    const auto display = openDisplay (displayName);
    if (display == nullptr)
        return false;
    const auto deleteWindow = XInternAtom (display.get(), "WM_DELETE_WINDOW", False);
    Atom* protocols = nullptr;
    int count = 0;
    auto found = false;
    if (XGetWMProtocols (display.get(), window, &protocols, &count) != 0)
    {
        for (int i = 0; i < count; ++i)
            found = found || protocols[i] == deleteWindow;
        XFree (protocols);
    }
    return found;
}

bool sendCloseRequest (const std::string& displayName, unsigned long window)
{
    const auto display = openDisplay (displayName);
    if (display == nullptr)
        return false;
    XEvent event {};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom (display.get(), "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = (long)XInternAtom (display.get(), "WM_DELETE_WINDOW", False);
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent (display.get(), window, False, NoEventMask, &event);
    XSync (display.get(), False);
    return true;
}

bool moveAndResizeWindow (const std::string& displayName, unsigned long window, int x, int y, int width, int height)
{
    const auto display = openDisplay (displayName);
    if (display == nullptr)
        return false;
    XMoveResizeWindow (display.get(), window, x, y, (unsigned int)width, (unsigned int)height);
    XSync (display.get(), False);
    return true;
}
bool clickInWindow (const std::string& displayName, unsigned long window, int x, int y)
{
    const auto display = openDisplay (displayName);
    if (display == nullptr)
        return false;
    XEvent motion {};
    address (motion.xmotion, MotionNotify, display.get(), window, x, y);
    XSendEvent (display.get(), window, True, PointerMotionMask, &motion);
    for (const auto type : { ButtonPress, ButtonRelease })
    {
        XEvent event {};
        address (event.xbutton, type, display.get(), window, x, y);
        event.xbutton.button = Button1;
        event.xbutton.state = type == ButtonRelease ? Button1Mask : 0;
        XSendEvent (display.get(), window, True, type == ButtonPress ? ButtonPressMask : ButtonReleaseMask, &event);
    }
    XSync (display.get(), False);
    return true;
}

bool pressKey (const std::string& displayName, unsigned long window, const std::string& keysymName)
{
    const auto display = openDisplay (displayName);
    const auto keysym = XStringToKeysym (keysymName.c_str());
    if (display == nullptr || keysym == NoSymbol)
        return false;
    for (const auto type : { KeyPress, KeyRelease })
    {
        XEvent event {};
        address (event.xkey, type, display.get(), window, 0, 0);
        event.xkey.keycode = XKeysymToKeycode (display.get(), keysym);
        XSendEvent (display.get(), window, True, type == KeyPress ? KeyPressMask : KeyReleaseMask, &event);
    }
    XSync (display.get(), False);
    return true;
}
} // namespace velmora::test
