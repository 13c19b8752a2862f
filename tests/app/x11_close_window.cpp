// Asks an X11 window to close the way a window manager's close button does:
// a WM_DELETE_WINDOW client message. Usage: x11-close-window WINDOW_ID
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

// unique_ptr skips its deleter for a null pointer, so XCloseDisplay is not called when opening the
// display fails.
struct DisplayCloser {
    void operator()(Display* display) const { XCloseDisplay(display); }
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: x11-close-window WINDOW_ID\n");
        return 2;
    }
    const std::unique_ptr<Display, DisplayCloser> display(XOpenDisplay(nullptr));
    if (!display) {
        std::fprintf(stderr, "x11-close-window: cannot open the display\n");
        return 1;
    }
    // Base 0 lets the prefix choose the radix: "0x1f" and "31" name the same window.
    const auto window = static_cast<Window>(std::strtoul(argv[1], nullptr, 0));
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display.get(), "WM_PROTOCOLS", False);
    // Format 32 means the payload is carried as longs, which is why the fields below go into
    // data.l.
    event.xclient.format = 32;
    event.xclient.data.l[0] =
        static_cast<long>(XInternAtom(display.get(), "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the server sends the event to the client that created the window.
    if (XSendEvent(display.get(), window, False, NoEventMask, &event) == 0) {
        std::fprintf(stderr, "x11-close-window: the message could not be sent\n");
        return 1;
    }
    // XSendEvent only queues the request; the flush writes it to the server.
    XFlush(display.get());
    return 0;
}
