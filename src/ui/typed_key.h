#pragma once

#include <QChar>

class QKeyEvent;

namespace vessa::ui {

/// Returns the character a key types into a text box, '\r' for Enter, or a null QChar for a key that types
/// nothing: arrows, modifiers, Delete (which Qt reports as DEL) and Tab, which moves the focus instead.
QChar typedCharacter(const QKeyEvent& event);

} // namespace vessa::ui
