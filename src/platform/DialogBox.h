#pragma once

// The message box on the screen, drawn by the dialog manager in the system's sans font:
// the information icon, the text (its lines as given) and an OK button below it, which
// Return and Escape press too. Blocks until closed; false when it cannot be shown (no
// display, no font). For MessageBox::setScreenBox.
bool showDialogBox(const char* text, const char* caption);
