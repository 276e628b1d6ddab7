// The program's entry: builds the window set, runs the event loop, and ends with exit code 0 however it ends.

#include "ui/debug_window.h"
#include "ui/focus_tracker.h"
#include "ui/forms.h"
#include "ui/information_window.h"
#include "ui/main_window.h"
#include "ui/memory_editor.h"

#include <QApplication>

#include <memory>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // Lets desktops match the window to its menu entry and icon, on Wayland as well as X11.
    QGuiApplication::setDesktopFileName(QStringLiteral("io.github.vessa.Vessa"));

    // Built hidden in this order; the main window's creation handler runs inside its constructor.
    auto form1 = std::make_unique<TForm1>();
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

    auto& tracker = vessa::ui::FocusTracker::instance();
    tracker.registerForm(Form1, [] { Form1->FormActivate(); });
    tracker.registerForm(Form2, [] { Form2->FormActivate(); });
    tracker.registerForm(Form3, [] { Form3->FormActivate(); });
    tracker.registerForm(Form4, {});

    Form1->show();
    // Being shown makes the main window the program's focused window: the knowledge is loaded now, before any
    // timer tick, rather than whenever the desktop gets round to handing it the keyboard focus. The desktop's own
    // focus event that follows is then no move to another form and changes nothing.
    tracker.focusWindowChanged(Form1->windowHandle());
    QApplication::exec();

    // Closed by its frame: nothing is saved; only the voice is let go of on the way out.
    SPVOICE.reset();
    Form4 = nullptr;
    Form3 = nullptr;
    Form2 = nullptr;
    Form1 = nullptr;
    return 0;
}
