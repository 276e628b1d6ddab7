#pragma once

// Drag and drop offscreen: the platform's drag loop blocks until the user drops, so a text area here drops at once
// where the test says, with the events the platform would send.

#include "ui/memory_text_edit.h"

#include <QApplication>
#include <QDrag>
#include <QDropEvent>
#include <QMimeData>
#include <QWidget>

#include <optional>

namespace vessa::test {

/// Drags mime over target to a point and drops it there, holding modifiers: a move unless Ctrl is held, as the
/// platform proposes for a drag that offers both. Returns what the drop did, or IgnoreAction when it was refused.
inline Qt::DropAction dropOn(QWidget& target, QPoint at, const QMimeData& mime, Qt::KeyboardModifiers modifiers = {}) {
    const Qt::DropActions offered = Qt::CopyAction | Qt::MoveAction;
    const Qt::DropAction proposed = (modifiers & Qt::ControlModifier) != 0 ? Qt::CopyAction : Qt::MoveAction;
    QDragEnterEvent enter(at, offered, &mime, Qt::LeftButton, modifiers);
    QApplication::sendEvent(&target, &enter);
    if (!enter.isAccepted()) {
        return Qt::IgnoreAction;
    }
    QDragMoveEvent move(at, offered, &mime, Qt::LeftButton, modifiers);
    QApplication::sendEvent(&target, &move);
    QDropEvent drop(at, offered, &mime, Qt::LeftButton, modifiers);
    drop.setDropAction(proposed);
    QApplication::sendEvent(&target, &drop);
    return drop.isAccepted() ? drop.dropAction() : Qt::IgnoreAction;
}

/// A text area whose drags end at once: dropped on its own viewport at dropAt, or elsewhere as `elsewhere` says.
class DroppingTextEdit : public ui::MemoryTextEdit {
public:
    std::optional<QPoint> dropAt;
    Qt::KeyboardModifiers modifiers;
    Qt::DropAction elsewhere = Qt::IgnoreAction;
    /// The text of each drag started.
    QStringList dragged;

protected:
    Qt::DropAction runDrag(QDrag& drag) override {
        dragged << drag.mimeData()->text();
        return dropAt ? dropOn(*viewport(), *dropAt, *drag.mimeData(), modifiers) : elsewhere;
    }
};

} // namespace vessa::test
