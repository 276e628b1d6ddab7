#include "forms.h"

TForm1* Form1 = nullptr;
TForm2* Form2 = nullptr;
vessa::ui::InformationWindow* Form3 = nullptr;
vessa::ui::DebugWindow* Form4 = nullptr;
