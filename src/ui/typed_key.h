#pragma once

#include <QChar>

class QKeyEvent;

namespace vessa::ui {

/// What a text box does with a key press once its window has seen it.
enum class KeyHandling {
    Type,    // the box goes on and types it
    Swallow, // the box never sees it
};

/// Returns the character a key types into a text box, '\r' for Enter, or a null QChar for a key that types
/// nothing: arrows, modifiers, Delete (which Qt reports as DEL) and Tab, which moves the focus instead.
QChar typedCharacter(const QKeyEvent& event);

} // namespace vessa::ui
