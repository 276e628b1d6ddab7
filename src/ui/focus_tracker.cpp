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

void FocusTracker::registerForm(QWidget* form, std::function<void()> onActivate) {
    std::erase_if(entries_, [](const Entry& entry) { return entry.form.isNull(); });
    entries_.push_back(Entry{form, std::move(onActivate)});
}

void FocusTracker::focusWindowChanged(QWindow* now) {
    // Focus that goes nowhere (another application), to a popup menu or to a message box is no move between our
    // forms: the last form stays the one we left, so coming back to it is no activation.
    if (now == nullptr) {
        return;
    }
    const auto entry = std::find_if(entries_.begin(), entries_.end(), [now](const Entry& candidate) {
        return candidate.form && candidate.form->windowHandle() == now;
    });
    if (entry == entries_.end() || entry->form == lastForm_) {
        return;
    }
    lastForm_ = entry->form;
    // The handler may let events run and so come back here; it must not run on an entry that has moved meanwhile.
    const auto handler = entry->onActivate;
    if (handler) {
        handler();
    }
}

void FocusTracker::reset() {
    lastForm_.clear();
}

} // namespace vessa::ui
