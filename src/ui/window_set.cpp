#include "window_set.h"

#include "debug_window.h"
#include "focus_tracker.h"
#include "forms.h"
#include "information_window.h"
#include "memory_editor.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace vessa::ui {

int runWindowSet(int& argc, char** argv, MainWindowDeps deps, const std::function<void(TForm1&)>& built) {
    QApplication app(argc, argv);
    // Lets desktops match the window to its menu entry and icon, on Wayland as well as X11.
    QGuiApplication::setDesktopFileName(QStringLiteral("io.github.vessa.Vessa"));

    // Built hidden in this order; the main window's creation handler runs inside its constructor.
    auto form1 = std::make_unique<TForm1>(std::move(deps));
    Form1 = form1.get();
    auto form2 = std::make_unique<TForm2>();
    Form2 = form2.get();
    auto form3 = std::make_unique<TForm3>();
    Form3 = form3.get();
    auto form4 = std::make_unique<TForm4>();
    Form4 = form4.get();

    // Closing the main window ends the program even while another of the windows is open; closing one of the
    // others only hides it.
    for (QWidget* other : {static_cast<QWidget*>(Form2), static_cast<QWidget*>(Form3), static_cast<QWidget*>(Form4)}) {
        other->setAttribute(Qt::WA_QuitOnClose, false);
    }

    auto& tracker = FocusTracker::instance();
    tracker.registerForm(Form1, [] { Form1->FormActivate(); });
    tracker.registerForm(Form2, [] { Form2->FormActivate(); });
    tracker.registerForm(Form3, [] { Form3->FormActivate(); });
    tracker.registerForm(Form4, {});

    if (built) {
        built(*Form1);
    }
    Form1->show();
    // Being shown makes the main window the program's focused window: the knowledge is loaded now, before any
    // timer tick, rather than whenever the desktop gets round to handing it the keyboard focus. The desktop's own
    // focus event that follows is then no move to another form and changes nothing.
    tracker.focusWindowChanged(Form1->windowHandle());
    QApplication::exec();

    // Closed by its frame: nothing is saved; only the voice is let go of on the way out.
    SPVOICE.reset();
    // Qt 6.4's Wayland client can deadlock closing its connection to the compositor: one of its event threads waits
    // for a read that the main thread had prepared and that nobody finishes, and the program lives on with no
    // window. So there the process ends now, as Exit ends it; what the toolkit would take down holds nothing of the
    // user's.
    if (QGuiApplication::platformName() == QLatin1String("wayland")) {
        std::fflush(nullptr);
        std::_Exit(0);
    }
    Form4 = nullptr;
    Form3 = nullptr;
    Form2 = nullptr;
    Form1 = nullptr;
    return 0;
}

} // namespace vessa::ui
