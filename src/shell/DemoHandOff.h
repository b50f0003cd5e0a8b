#pragma once

// Where the shell hands over to the demo. The entry routine calls startUpSecondHalf() right
// after the window and its context exist and before the main loop; the main loop calls
// frameRoutine() whenever the message queue is empty and the window is not minimised (the
// frame is presented after it unless Escape is down); closingStep() runs after the loop,
// before the window and the display are given back. The picture is bound for drawing
// whenever these run.
void startUpSecondHalf();
void frameRoutine();
void closingStep();
