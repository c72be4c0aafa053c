#include "XWindowTools.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>

#include <chrono>
#include <cstdint>
#include <poll.h>

namespace velmora::bench
{
void ignoreXErrorsAsHostsDo()
{
    XSetErrorHandler ([] (Display*, XErrorEvent*)
        { return 0; });
}

struct WindowFrameCounter::Connection
{
    Display* display = nullptr;
    Damage damage = 0;
    int damageEventBase = 0;
};

WindowFrameCounter::WindowFrameCounter (void* nativeWindow)
    : connection (std::make_unique<Connection>())
{
    auto& c = *connection;
    c.display = XOpenDisplay (nullptr);
    int errorBase = 0;
    if (c.display == nullptr || ! XDamageQueryExtension (c.display, &c.damageEventBase, &errorBase))
        return;
    // Non-empty reports: one event when the window's damage stops being empty, re-armed by clearing it.
    c.damage = XDamageCreate (c.display, (Window) reinterpret_cast<uintptr_t> (nativeWindow), XDamageReportNonEmpty);
    XFlush (c.display);
    thread = std::thread ([this]
        { run(); });
}

WindowFrameCounter::~WindowFrameCounter()
{
    running.store (false);
    if (thread.joinable())
        thread.join();
    auto& c = *connection;
    if (c.display == nullptr)
        return;
    if (c.damage != 0)
        XDamageDestroy (c.display, c.damage);
    XCloseDisplay (c.display);
}

void WindowFrameCounter::run()
{
    // A frame may reach the server as several rectangles; reports closer together than this are one frame.
    constexpr auto sameFrame = std::chrono::milliseconds (4);
    constexpr int pollTimeoutMs = 50; // bounds how long the destructor waits

    auto& c = *connection;
    auto lastFrame = std::chrono::steady_clock::time_point();
    pollfd descriptor { ConnectionNumber (c.display), POLLIN, 0 };
    while (running.load())
    {
        if (XPending (c.display) == 0)
        {
            poll (&descriptor, 1, pollTimeoutMs);
            continue;
        }
        XEvent event;
        XNextEvent (c.display, &event);
        if (event.type != c.damageEventBase + XDamageNotify)
            continue;
        XDamageSubtract (c.display, c.damage, None, None);
        XFlush (c.display);
        const auto now = std::chrono::steady_clock::now();
        if (now - lastFrame >= sameFrame)
            ++frameCount;
        lastFrame = now;
    }
}
} // namespace velmora::bench
