#pragma once

#include "platform/DialogTemplate.h"

#include <vector>

class DialogManager;

enum class DialogMessage { InitDialog, Command };

// The dialog procedure: gets the initialisation message and one command per control
// activated (the control id); returns nonzero for a message it handled.
using DialogProcedure = int (*)(DialogManager& dialog, DialogMessage message, int controlId);

// NextInGroup and PreviousInGroup are the arrow keys: they move the focus within the
// focused control's group, and an auto radio button that gets the focus this way is clicked.
enum class DialogKey { Tab, ShiftTab, Space, Enter, Escape, NextInGroup, PreviousInGroup };

struct DialogRect {
    int x = 0, y = 0, width = 0, height = 0;
    bool contains(int px, int py) const { return px >= x && py >= y && px < x + width && py < y + height; }
};

// A modal dialog run from a template, with the keyboard and mouse rules of a classic dialog
// manager: auto radio buttons check themselves and clear the other radio buttons of their
// group (a group runs from a control with the group style to the next one; the first control
// starts one), auto check boxes toggle, disabled controls take no input, Tab and Shift-Tab
// walk the enabled tab stops, Space presses the focused control, Enter the default button
// (the focused push button, else the template's default one), Escape sends the cancel
// command, the arrow keys move within a group.
//
// Radio buttons are reached by Tab as sets: the radio buttons inside one group box (those in
// no box: those of one group) are one radio set, one tab stop at the place of its first
// enabled button in template order, and Tab lands on its checked button. On a radio button
// the arrow keys move within its set, down each column, and click the button they reach.
// Everything but run() works without a display, so tests drive the logic directly.
class DialogManager {
public:
    DialogManager(const DialogTemplate& dialogTemplate, DialogProcedure procedure);
    virtual ~DialogManager();

    // Clears every check, puts the focus on the first enabled tab stop and sends the
    // initialisation message.
    void initialise();

    // As the user's click on the control with this id (ignored when disabled or inert).
    void clickControl(int id);
    void pressKey(DialogKey key);
    // The command message for id, as the manager sends it.
    void sendCommand(int id);

    // What the procedure uses.
    void setCheck(int id, bool checked);
    bool isChecked(int id) const;
    void endDialog(int result);

    bool hasEnded() const { return ended; }
    int result() const { return endResult; }

    int controlCount() const { return dialog.controlCount; }
    const DialogControl& control(int index) const { return dialog.controls[index]; }
    int indexOf(int id) const;
    bool checkedAt(int index) const { return checks[index]; }
    int focusIndex() const { return focus; }
    int focusedId() const { return focus < 0 ? kNoControlId : dialog.controls[focus].id; }
    // The push button that Enter presses and that is drawn with the heavy frame.
    int defaultButtonIndex() const;
    // The radio buttons of the radio set of the control at index, in arrow-key order;
    // empty when it is not a radio button.
    std::vector<int> radioSetOf(int index) const;

    // Geometry in pixels from the dialog base units of the dialog's font.
    void setBaseUnits(int unitX, int unitY);
    int baseUnitX() const { return baseX; }
    int baseUnitY() const { return baseY; }
    DialogRect dialogRect() const;
    DialogRect controlRect(int index) const;  // relative to the dialog's top-left corner
    // The control that takes a mouse click at dialog pixel (px, py), or -1.
    int controlAt(int px, int py) const;

    // Mouse press and release at dialog pixels: a control is activated when the button is
    // released over the control it went down on.
    void mouseDown(int px, int py);
    void mouseUp(int px, int py);
    int pressedIndex() const { return pressed; }
    bool pressedInside() const { return pressedOver; }
    void mouseMove(int px, int py);

    // Runs the dialog modally in a window of its own, titled with the template's caption and
    // centred on the screen; its body drags it. Only its own window's events reach it; the
    // window that had the keyboard gets it back at the end. Returns the result given to
    // endDialog, or -1 when no display can show it.
    int run();

    // The base units run() uses for a font of this size: the system sans font's average
    // letter width and height. False when no font can be opened (run() then keeps 6 x 13).
    static bool fontBaseUnits(int points, int& unitX, int& unitY);
    // The pixels text takes in that font, lines split at line feeds: the widest line and
    // the lines' height. False when no font can be opened.
    static bool textExtent(int points, const char* text, int& width, int& height);

private:
    void activate(int index);
    void checkAutoRadio(int index);
    void moveFocus(int step);
    void moveInGroup(int step);
    void moveInRadioSet(int step);
    int enclosingGroupBox(int index) const;
    bool isTabStop(int index) const;
    void groupOf(int index, int& first, int& last) const;
    bool takesFocus(int index) const;
    bool isEnabled(int index) const;

    const DialogTemplate& dialog;
    DialogProcedure procedure;
    std::vector<bool> checks;
    int focus = -1;
    int pressed = -1;
    bool pressedOver = false;
    bool ended = false;
    int endResult = 0;
    int baseX = 6;
    int baseY = 13;
};
