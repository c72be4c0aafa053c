#pragma once

// What the hosted benchmark asks of the X server directly, kept apart because Xlib's macros clash with the
// framework's names.
#include <atomic>
#include <memory>
#include <thread>

namespace velmora::bench
{
/** Ignores X protocol errors as hosts and the framework's own applications do: a bare X server without a window
    manager lacks atoms such as WM_PROTOCOLS, and Xlib's default handler would end the process. The framework
    installs its handler only in its own applications, not in a program that merely initialises it. */
void ignoreXErrorsAsHostsDo();

/**
    Counts the frames drawn into a top-level X window and the windows inside it, such as a hosted plug-in's view,
    from the X server's damage reports: the only way to see how often a view that draws through its own connection
    really reaches the screen. Runs on an X connection and a thread of its own.
*/
class WindowFrameCounter
{
public:
    /** Starts counting the window, an X window id as the framework's peers give it; counts nothing when the display
        lacks the damage extension. */
    explicit WindowFrameCounter (void* nativeWindow);

    /** Stops counting; call while the window still exists. */
    ~WindowFrameCounter();

    /** Frames drawn since construction. Any thread. */
    int frames() const { return frameCount.load(); }

private:
    void run();

    struct Connection;
    std::unique_ptr<Connection> connection;
    std::atomic<int> frameCount { 0 };
    std::atomic<bool> running { true };
    std::thread thread;
};
} // namespace velmora::bench
