/*
 * Holds the storage for the shared window pointers, null until assigned.
 */
#include "forms.h"

vessa::ui::MainWindow* Form1 = nullptr;
vessa::ui::MemoryEditor* Form2 = nullptr;
vessa::ui::InformationWindow* Form3 = nullptr;
vessa::ui::DebugWindow* Form4 = nullptr;
