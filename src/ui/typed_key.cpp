#include "typed_key.h"

#include <QKeyEvent>

namespace vessa::ui {

QChar typedCharacter(const QKeyEvent& event) {
    switch (event.key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return QChar(u'\r');
    // Qt gives Delete the text "\x7f", but it erases rather than types; Tab and Shift+Tab move between controls,
    // since no text box of ours takes a tab.
    case Qt::Key_Delete:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return {};
    default:
        // Control characters count (Backspace, Escape, Ctrl+letter): they are what such a key types.
        return event.text().isEmpty() ? QChar() : event.text().front();
    }
}

} // namespace vessa::ui
