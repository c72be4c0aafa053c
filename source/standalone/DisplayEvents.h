#pragma once

namespace velmora::app
{
/**
    Hands the display's events that already wait in Xlib's queue (clicks, keys, a close request) to the framework.
    Its event loop reads the display when the connection has bytes to read, but drawing reads them off the
    connection into that queue while it looks for its own completion events; a window that draws all the time
    (an analysis at full speed) would then leave input waiting, and so would one that draws now and then, until
    some other event arrives. Message thread.
*/
void dispatchWaitingDisplayEvents();
} // namespace velmora::app
