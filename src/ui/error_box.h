#pragma once

#include <QString>

#include <exception>
#include <utility>

namespace vessa::ui {

/// Shows failures to the user; tests install one that records instead of opening a dialog.
class ErrorPresenter {
public:
    virtual ~ErrorPresenter() = default;
    /// Shows the error box for a failure message; returns true when the user chose Abort.
    virtual bool present(const QString& message) = 0;
};

/// Returns the text of the error box for a failure message.
QString errorBoxText(const QString& message);

/// Installs the presenter used from now on (nullptr restores the dialog); for tests. It is one for the whole process,
/// as the error box is: any handler of any window may fail, and every window's timers hold back while a box is open.
void setErrorPresenter(ErrorPresenter* presenter);

/// Reports whether an error box is open, so timers can hold their ticks back meanwhile.
bool errorBoxOpen();

/// Shows a failure in the error box; Abort ends the process at once with exit code 0.
void reportFailure(const QString& message);

/// Runs one handler; a failure ends it at the failing step and is reported in the error box.
template <class Handler> void guarded(Handler&& handler) {
    try {
        std::forward<Handler>(handler)();
    } catch (const std::exception& failure) {
        reportFailure(QString::fromUtf8(failure.what()));
    }
}

} // namespace vessa::ui
