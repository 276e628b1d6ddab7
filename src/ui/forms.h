#pragma once

// The program's window set, created once at start-up in this order and kept until the process ends.
namespace vessa::ui {
class MainWindow;
class MemoryEditor;
class InformationWindow;
class DebugWindow;
} // namespace vessa::ui

extern vessa::ui::MainWindow* Form1;
extern vessa::ui::MemoryEditor* Form2;
extern vessa::ui::InformationWindow* Form3;
extern vessa::ui::DebugWindow* Form4;
