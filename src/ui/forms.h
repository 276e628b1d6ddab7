#pragma once

// The program's window set, created once at start-up in this order and kept until the process ends.
class TForm1;
class TForm2;
namespace vessa::ui {
class InformationWindow;
class DebugWindow;
} // namespace vessa::ui

extern TForm1* Form1;
extern TForm2* Form2;
extern vessa::ui::InformationWindow* Form3;
extern vessa::ui::DebugWindow* Form4;
