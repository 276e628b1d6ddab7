// Measures how long a window keeps its user waiting. It sends the window _NET_WM_PING, as a window manager does to
// find programs that hang, and the program answers from its event loop; while it is busy (speaking, say) the
// answer waits. The status file always holds the latest figures, so a test can read them while this runs:
//   answered <pings answered> longest_ms <longest wait so far> blocks <waits of over 500 ms that have ended>
// It ends when the window is gone or on SIGTERM.
#include <X11/Xlib.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <poll.h>

namespace {

volatile std::sig_atomic_t stop_requested = 0;
bool window_gone = false;

int note_error(Display* /*display*/, XErrorEvent* error) {
    if (error->error_code == BadWindow) {
        window_gone = true;
    }
    return 0;
}

long long now_ms() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

struct Figures {
    long long answered = 0;
    long long longest_ms = 0;
    long long blocks = 0;
};

// Written to a new file and renamed, so a reader never sees half a line.
void write_status(const std::string& path, const Figures& figures) {
    const std::string temporary = path + ".new";
    if (std::FILE* out = std::fopen(temporary.c_str(), "w")) {
        std::fprintf(out, "answered %lld longest_ms %lld blocks %lld\n", figures.answered, figures.longest_ms,
                     figures.blocks);
        std::fclose(out);
        std::rename(temporary.c_str(), path.c_str());
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: window_ping <window id> <status file>\n");
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "window_ping: cannot open the display\n");
        return 1;
    }
    std::signal(SIGTERM, [](int) { stop_requested = 1; });
    XSetErrorHandler(&note_error);
    const Window window = std::strtoul(argv[1], nullptr, 0);
    const std::string status = argv[2];
    const Window root = DefaultRootWindow(display);
    const Atom protocols = XInternAtom(display, "WM_PROTOCOLS", False);
    const Atom ping = XInternAtom(display, "_NET_WM_PING", False);
    // The program answers by sending the message back to the root window, for whoever watches its structure.
    XSelectInput(display, root, StructureNotifyMask);

    Figures figures;
    write_status(status, figures);
    long serial = 0;
    while (stop_requested == 0 && !window_gone) {
        ++serial;
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = protocols;
        event.xclient.format = 32;
        event.xclient.data.l[0] = static_cast<long>(ping);
        event.xclient.data.l[1] = serial;
        event.xclient.data.l[2] = static_cast<long>(window);
        XSendEvent(display, window, False, NoEventMask, &event);
        XSync(display, False);
        const long long sent = now_ms();
        long long looked = sent;
        bool answered = false;
        while (!answered && stop_requested == 0 && !window_gone) {
            while (!answered && XPending(display) > 0) {
                XEvent reply;
                XNextEvent(display, &reply);
                answered = reply.type == ClientMessage && reply.xclient.window == root &&
                           static_cast<Atom>(reply.xclient.data.l[0]) == ping && reply.xclient.data.l[1] == serial;
            }
            const long long waited = now_ms() - sent;
            if (waited > figures.longest_ms) {
                figures.longest_ms = waited;
                write_status(status, figures);
            }
            if (answered) {
                figures.answered += 1;
                figures.blocks += waited > 500 ? 1 : 0;
                write_status(status, figures);
            } else {
                pollfd connection{ConnectionNumber(display), POLLIN, 0};
                poll(&connection, 1, 20);
                // Whether the window still exists is asked now and then; the error handler notes the answer.
                if (now_ms() - looked >= 1000) {
                    looked = now_ms();
                    XWindowAttributes attributes;
                    XGetWindowAttributes(display, window, &attributes);
                }
            }
        }
        pollfd nothing{-1, 0, 0};
        poll(&nothing, 1, 50);
    }
    write_status(status, figures);
    XCloseDisplay(display);
    return 0;
}
