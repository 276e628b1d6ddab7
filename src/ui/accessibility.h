#pragma once

namespace vessa::ui {

// The dynamic property, set in a window's design, of a control kept out of sight on purpose.
inline constexpr char kHiddenOnPurpose[] = "hiddenOnPurpose";

/// Installs the accessible interfaces of the program's own controls: the picture (a graphic with a press action),
/// the plain top-level windows (windows named by their titles) and controls hidden on purpose (never shown to an
/// assistive technology). Safe to call any number of times; each window calls it before it can be asked.
void installAccessibleInterfaces();

} // namespace vessa::ui
