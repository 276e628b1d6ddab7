// Prints how many pixels of a rectangle of a window are dark, as text is, how far right the dark ones reach (columns
// from the rectangle's left; 0 when there are none) and a hash of all the pixels, read from the X server as a
// screenshot is. The end-to-end tests wait on it for her words to show, or to change, in a text box:
// without a screen reader nothing else tells a script what the program has drawn, and a screenshot tool takes a
// second for each look on a busy machine.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc != 6) {
        std::fprintf(stderr, "usage: window_pixels <window id> <x> <y> <width> <height>\n");
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "window_pixels: cannot open the display\n");
        return 1;
    }
    const Window window = std::strtoul(argv[1], nullptr, 0);
    const int left = std::atoi(argv[2]);
    const int top = std::atoi(argv[3]);
    const auto width = static_cast<unsigned>(std::atoi(argv[4]));
    const auto height = static_cast<unsigned>(std::atoi(argv[5]));
    XImage* image = XGetImage(display, window, left, top, width, height, AllPlanes, ZPixmap);
    if (image == nullptr) {
        std::fprintf(stderr, "window_pixels: the window could not be read\n");
        XCloseDisplay(display);
        return 1;
    }
    unsigned long dark = 0;
    unsigned reach = 0;
    std::uint64_t hash = 14695981039346656037ULL; // FNV-1a
    for (unsigned y = 0; y < height; ++y) {
        for (unsigned x = 0; x < width; ++x) {
            const unsigned long pixel = XGetPixel(image, static_cast<int>(x), static_cast<int>(y));
            const unsigned long red = (pixel & image->red_mask) * 255 / image->red_mask;
            const unsigned long green = (pixel & image->green_mask) * 255 / image->green_mask;
            const unsigned long blue = (pixel & image->blue_mask) * 255 / image->blue_mask;
            if (red + green + blue < 3 * 128) {
                ++dark;
                reach = x + 1 > reach ? x + 1 : reach;
            }
            hash = (hash ^ pixel) * 1099511628211ULL;
        }
    }
    std::printf("%lu %u %016llx\n", dark, reach, static_cast<unsigned long long>(hash));
    XDestroyImage(image);
    XCloseDisplay(display);
    return 0;
}
