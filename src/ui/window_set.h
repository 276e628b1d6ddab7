#pragma once

#include "main_window.h"

#include <functional>

namespace vessa::ui {

/// Runs the program: builds the window set hidden in its start-up order, shows the main window, which loads the
/// knowledge files at once, and runs the event loop; returns the exit code, 0. `built`, when given, sees the main
/// window right after the window set is built, before it is shown (benchmarks watch it with this).
int runWindowSet(int& argc, char** argv, MainWindowDeps deps = {}, const std::function<void(MainWindow&)>& built = {});

} // namespace vessa::ui
