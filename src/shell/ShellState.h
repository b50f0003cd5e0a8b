#pragma once

// The process-wide values of the shell. The setup dialog (or the command line, through
// applyStartUpOptions) writes the start-up choices before the window exists; the window
// procedure and the main loop keep the keyboard, the active state and the quit request; the
// demo reads them. The command line's own options are a record of their own (PlayerOptions),
// handed to each run.

// Size of the picture the demo draws, in pixels: the chosen mode.
extern int screenWidth;
extern int screenHeight;
extern int colorDepth;
extern bool soundEnabled;
extern bool loopEnabled;
extern bool fullScreenRequest;
extern bool motionBlurRequest;
// The dialog's resolution button last clicked, 0-5; -1 for a size from the command line that
// is none of the six.
extern int resolutionChoice;

// 1 while the key with that virtual-key code is down (27 is Escape).
extern unsigned char keyDown[256];
// False while the window is minimised: no frames are drawn then.
extern bool windowActive;
// Ends the main loop; the frame sets it at the end of the music.
extern int quitRequested;

// Puts every value back to its process-start state (for tests).
void resetShellState();
