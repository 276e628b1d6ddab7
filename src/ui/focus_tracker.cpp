#include "focus_tracker.h"

#include <QGuiApplication>
#include <QWindow>

#include <algorithm>
#include <utility>

namespace vessa::ui {

FocusTracker& FocusTracker::instance() {
    static FocusTracker tracker;
    static const bool connected = [] {
        QObject::connect(qGuiApp, &QGuiApplication::focusWindowChanged, &tracker, &FocusTracker::focusWindowChanged);
        return true;
    }();
    (void)connected;
    return tracker;
}

void FocusTracker::registerWindow(QWidget* window, std::function<void()> onActivate) {
    std::erase_if(entries_, [](const Entry& entry) { return entry.window.isNull(); });
    entries_.push_back(Entry{window, std::move(onActivate)});
}

void FocusTracker::focusWindowChanged(QWindow* now) {
    // Focus that goes nowhere (another application), to a popup menu or to a message box is no move between our
    // windows: the last window stays the one we left, so coming back to it is no activation.
    if (now == nullptr) {
        return;
    }
    const auto entry = std::find_if(entries_.begin(), entries_.end(), [now](const Entry& candidate) {
        return candidate.window && candidate.window->windowHandle() == now;
    });
    if (entry == entries_.end() || entry->window == lastWindow_) {
        return;
    }
    lastWindow_ = entry->window;
    // The handler may let events run and so come back here; it must not run on an entry that has moved meanwhile.
    const auto handler = entry->onActivate;
    if (handler) {
        handler();
    }
}

void FocusTracker::reset() {
    lastWindow_.clear();
}

} // namespace vessa::ui
