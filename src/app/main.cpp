// The program's entry: builds the window set, runs the event loop, and ends with exit code 0 however it ends.

#include "ui/window_set.h"

int main(int argc, char** argv) {
    return vessa::ui::runWindowSet(argc, argv);
}
