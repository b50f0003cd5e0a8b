#pragma once

// The terminal that standard error goes to, for progress lines that redraw themselves.
bool standardErrorIsTerminal();
// Its width in columns; 80 when it cannot be told.
int terminalColumns();
