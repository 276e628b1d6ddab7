#include "error_box.h"

#include <QCoreApplication>
#include <QMessageBox>

#include <cstdlib>

namespace vessa::ui {
namespace {

/// The real error box: a modal dialog captioned with the program's name.
class MessageBoxPresenter final : public ErrorPresenter {
public:
    bool present(const QString& message) override {
        // The program sets no title of its own, so the application name is the executable's file name.
        QMessageBox box(QMessageBox::Critical, QCoreApplication::applicationName(), errorBoxText(message),
                        QMessageBox::Ok | QMessageBox::Abort);
        // A message may quote user text or file names; it must never be taken for markup.
        box.setTextFormat(Qt::PlainText);
        box.setDefaultButton(QMessageBox::Ok);
        box.setEscapeButton(QMessageBox::Ok);
        return box.exec() == QMessageBox::Abort;
    }
};

ErrorPresenter* installedPresenter = nullptr;
// A count rather than a flag: a box can open while another one is still open.
int openBoxes = 0;

} // namespace

QString errorBoxText(const QString& message) {
    QString text = message;
    if (!text.endsWith(QLatin1Char('.'))) {
        text += QLatin1Char('.');
    }
    return text + QStringLiteral("\n\nPress OK to ignore and risk data corruption.\nPress Abort to kill the program.");
}

void setErrorPresenter(ErrorPresenter* presenter) {
    installedPresenter = presenter;
}

bool errorBoxOpen() {
    return openBoxes > 0;
}

void reportFailure(const QString& message) {
    static MessageBoxPresenter dialog;
    ErrorPresenter& presenter = installedPresenter ? *installedPresenter : dialog;
    bool abort = false;
    {
        struct OpenBox {
            OpenBox() { ++openBoxes; }
            ~OpenBox() { --openBoxes; }
        } open;
        abort = presenter.present(message);
    }
    if (abort) {
        // Abort means: stop now. Nothing is saved and no buffer of ours is flushed, so a half-done state that the
        // user judged dangerous does not reach the disk.
        std::_Exit(0);
    }
}

} // namespace vessa::ui
