#include "window_set.h"

#include "debug_window.h"
#include "focus_tracker.h"
#include "information_window.h"
#include "memory_editor.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace vessa::ui {

int runWindowSet(int& argc, char** argv, MainWindowDeps deps, const std::function<void(MainWindow&)>& built) {
    QApplication app(argc, argv);
    // Lets desktops match the window to its menu entry and icon, on Wayland as well as X11.
    QGuiApplication::setDesktopFileName(QStringLiteral("io.github.vessa.Vessa"));

    // The set owns the voice beside its windows, from the main window's creation, which makes it, to the end.
    std::unique_ptr<Speaker> voice;
    // Built hidden in this order; the main window's creation handler runs inside its constructor.
    MainWindow mainWindow(voice, std::move(deps));
    MemoryEditor memoryEditor;
    InformationWindow informationWindow;
    DebugWindow debugWindow;
    mainWindow.setOtherWindows({&memoryEditor, &informationWindow, &debugWindow});

    // Closing the main window ends the program even while another of the windows is open; closing one of the
    // others only hides it.
    for (QWidget* other : std::initializer_list<QWidget*>{&memoryEditor, &informationWindow, &debugWindow}) {
        other->setAttribute(Qt::WA_QuitOnClose, false);
    }

    auto& tracker = FocusTracker::instance();
    tracker.registerWindow(&mainWindow, [&mainWindow] { mainWindow.activate(); });
    tracker.registerWindow(&memoryEditor, [&memoryEditor] { memoryEditor.activate(); });
    tracker.registerWindow(&informationWindow, [&informationWindow] { informationWindow.activate(); });
    tracker.registerWindow(&debugWindow, {});

    if (built) {
        built(mainWindow);
    }
    mainWindow.show();
    // Being shown makes the main window the program's focused window: the knowledge is loaded now, before any
    // timer tick, rather than whenever the desktop gets round to handing it the keyboard focus. The desktop's own
    // focus event that follows is then no move to another window and changes nothing.
    tracker.focusWindowChanged(mainWindow.windowHandle());
    QApplication::exec();

    // Closed by its frame: nothing is saved; only the voice is let go of on the way out, before the windows.
    voice.reset();
    // Qt 6.4's Wayland client can deadlock closing its connection to the compositor: one of its event threads waits
    // for a read that the main thread had prepared and that nobody finishes, and the program lives on with no
    // window. So there the process ends now, as Exit ends it; what the toolkit would take down holds nothing of the
    // user's.
    if (QGuiApplication::platformName() == QLatin1String("wayland")) {
        std::fflush(nullptr);
        std::_Exit(0);
    }
    return 0;
}

} // namespace vessa::ui
