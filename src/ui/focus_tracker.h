#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <vector>

class QWindow;

namespace vessa::ui {

/// Runs a window's activation handler when the focus comes into it from no window or from another of the program's
/// own windows; coming back from another application, a menu popup or a message box does not count.
class FocusTracker : public QObject {
    Q_OBJECT
public:
    /// Returns the tracker that follows QGuiApplication::focusWindowChanged. It is one for the whole process, as the
    /// focus it follows is: whether a move counts depends on the window it left, whichever of ours that was.
    static FocusTracker& instance();

    /// Registers a top-level window and the handler to run when it is activated.
    void registerWindow(QWidget* window, std::function<void()> onActivate);

    /// Takes note of the new focus window and runs the activation handler when it counts as one.
    void focusWindowChanged(QWindow* now);

    /// Forgets the last focused window, as at start-up; for tests.
    void reset();

private:
    struct Entry {
        QPointer<QWidget> window;
        std::function<void()> onActivate;
    };
    std::vector<Entry> entries_;
    QPointer<QWidget> lastWindow_;
};

} // namespace vessa::ui
