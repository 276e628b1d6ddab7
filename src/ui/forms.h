#pragma once

// The program's window set, created once at start-up in this order and kept until the process ends.
class TForm1;
class TForm2;
class TForm3;
namespace vessa::ui {
class DebugWindow;
}

extern TForm1* Form1;
extern TForm2* Form2;
extern TForm3* Form3;
extern vessa::ui::DebugWindow* Form4;
