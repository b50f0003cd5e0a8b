#include "platform/DialogManager.h"

namespace {
// Dialog units to pixels, rounded to nearest as the classic MulDiv does.
int scaleUnits(int units, int base, int divisor)
{
    long long product = static_cast<long long>(units) * base;
    long long half = divisor / 2;
    return static_cast<int>(product >= 0 ? (product + half) / divisor : (product - half) / divisor);
}

bool isPushButton(ControlKind kind) { return kind == ControlKind::PushButton || kind == ControlKind::DefPushButton; }
}

DialogManager::DialogManager(const DialogTemplate& dialogTemplate, DialogProcedure dialogProcedure)
    : dialog(dialogTemplate), procedure(dialogProcedure), checks(static_cast<std::size_t>(dialogTemplate.controlCount), false)
{
}

DialogManager::~DialogManager() = default;

void DialogManager::initialise()
{
    checks.assign(checks.size(), false);
    ended = false;
    endResult = 0;
    pressed = -1;
    pressedOver = false;
    focus = -1;
    for (int i = 0; i < dialog.controlCount; ++i) {
        if ((dialog.controls[i].style & StyleTabStop) && isEnabled(i)) {
            focus = i;
            break;
        }
    }
    if (procedure) procedure(*this, DialogMessage::InitDialog, 0);
}

int DialogManager::indexOf(int id) const
{
    if (id == kNoControlId) return -1;
    for (int i = 0; i < dialog.controlCount; ++i) {
        if (dialog.controls[i].id == id) return i;
    }
    return -1;
}

bool DialogManager::isEnabled(int index) const { return !(dialog.controls[index].style & StyleDisabled); }

bool DialogManager::takesFocus(int index) const
{
    ControlKind kind = dialog.controls[index].kind;
    bool button = isPushButton(kind) || kind == ControlKind::AutoRadioButton || kind == ControlKind::AutoCheckBox;
    return button && isEnabled(index);
}

void DialogManager::clickControl(int id)
{
    int index = indexOf(id);
    if (index < 0 || !takesFocus(index)) return;
    focus = index;
    activate(index);
}

void DialogManager::activate(int index)
{
    const DialogControl& c = dialog.controls[index];
    if (c.kind == ControlKind::AutoRadioButton) {
        checkAutoRadio(index);
    } else if (c.kind == ControlKind::AutoCheckBox) {
        checks[index] = !checks[index];
    }
    sendCommand(c.id);
}

void DialogManager::groupOf(int index, int& first, int& last) const
{
    // From the nearest control at or before index with the group style (or the first
    // control) up to, not including, the next control with the group style.
    first = index;
    while (first > 0 && !(dialog.controls[first].style & StyleGroup)) --first;
    last = index + 1;
    while (last < dialog.controlCount && !(dialog.controls[last].style & StyleGroup)) ++last;
}

void DialogManager::checkAutoRadio(int index)
{
    int first = 0;
    int last = 0;
    groupOf(index, first, last);
    for (int i = first; i < last; ++i) {
        if (dialog.controls[i].kind == ControlKind::AutoRadioButton) checks[i] = false;
    }
    checks[index] = true;
}

void DialogManager::sendCommand(int id)
{
    if (ended || !procedure) return;
    procedure(*this, DialogMessage::Command, id);
}

void DialogManager::setCheck(int id, bool checked)
{
    int index = indexOf(id);
    if (index >= 0) checks[index] = checked;
}

bool DialogManager::isChecked(int id) const
{
    int index = indexOf(id);
    return index >= 0 && checks[index];
}

void DialogManager::endDialog(int dialogResult)
{
    if (ended) return;
    ended = true;
    endResult = dialogResult;
}

int DialogManager::defaultButtonIndex() const
{
    if (focus >= 0 && isPushButton(dialog.controls[focus].kind)) return focus;
    for (int i = 0; i < dialog.controlCount; ++i) {
        if (dialog.controls[i].kind == ControlKind::DefPushButton) return i;
    }
    return indexOf(kIdOk);
}

void DialogManager::moveFocus(int step)
{
    int n = dialog.controlCount;
    if (n == 0) return;
    int start = focus < 0 ? (step > 0 ? n - 1 : 0) : focus;
    for (int k = 1; k <= n; ++k) {
        int i = ((start + step * k) % n + n) % n;
        if ((dialog.controls[i].style & StyleTabStop) && isEnabled(i)) {
            focus = i;
            return;
        }
    }
}

void DialogManager::moveInGroup(int step)
{
    if (focus < 0) return;
    int first = 0;
    int last = 0;
    groupOf(focus, first, last);
    int size = last - first;
    for (int k = 1; k < size; ++k) {
        int i = first + ((focus - first + step * k) % size + size) % size;
        if (!takesFocus(i)) continue;
        focus = i;
        if (dialog.controls[i].kind == ControlKind::AutoRadioButton) activate(i);
        return;
    }
}

void DialogManager::pressKey(DialogKey key)
{
    if (ended) return;
    switch (key) {
    case DialogKey::Tab:
        moveFocus(1);
        break;
    case DialogKey::ShiftTab:
        moveFocus(-1);
        break;
    case DialogKey::Space:
        if (focus >= 0 && takesFocus(focus)) activate(focus);
        break;
    case DialogKey::Enter: {
        int index = defaultButtonIndex();
        if (index >= 0 && isEnabled(index)) {
            sendCommand(dialog.controls[index].id);
        } else if (index < 0) {
            sendCommand(kIdOk);
        }
        break;
    }
    case DialogKey::Escape:
        sendCommand(kIdCancel);
        break;
    case DialogKey::NextInGroup:
        moveInGroup(1);
        break;
    case DialogKey::PreviousInGroup:
        moveInGroup(-1);
        break;
    }
}

void DialogManager::setBaseUnits(int unitX, int unitY)
{
    if (unitX > 0) baseX = unitX;
    if (unitY > 0) baseY = unitY;
}

DialogRect DialogManager::dialogRect() const
{
    return {scaleUnits(dialog.x, baseX, 4), scaleUnits(dialog.y, baseY, 8), scaleUnits(dialog.width, baseX, 4),
            scaleUnits(dialog.height, baseY, 8)};
}

DialogRect DialogManager::controlRect(int index) const
{
    const DialogControl& c = dialog.controls[index];
    DialogRect r{scaleUnits(c.x, baseX, 4), scaleUnits(c.y, baseY, 8), scaleUnits(c.width, baseX, 4),
                 scaleUnits(c.height, baseY, 8)};
    if (c.kind == ControlKind::Picture && c.picture) {
        r.width = c.picture->width;
        r.height = c.picture->height;
    }
    return r;
}

int DialogManager::controlAt(int px, int py) const
{
    // The first control in template order is on top; group boxes, static text and pictures
    // let clicks through to what lies under them.
    for (int i = 0; i < dialog.controlCount; ++i) {
        ControlKind kind = dialog.controls[i].kind;
        if (kind == ControlKind::GroupBox || kind == ControlKind::StaticText || kind == ControlKind::Picture) continue;
        if (controlRect(i).contains(px, py)) return i;
    }
    return -1;
}

void DialogManager::mouseDown(int px, int py)
{
    if (ended) return;
    int index = controlAt(px, py);
    // A disabled control hands its clicks to the dialog, which ignores them.
    if (index < 0 || !takesFocus(index)) {
        pressed = -1;
        return;
    }
    focus = index;
    pressed = index;
    pressedOver = true;
}

void DialogManager::mouseMove(int px, int py)
{
    if (pressed >= 0) pressedOver = controlRect(pressed).contains(px, py);
}

void DialogManager::mouseUp(int px, int py)
{
    int index = pressed;
    pressed = -1;
    pressedOver = false;
    if (ended || index < 0) return;
    if (controlRect(index).contains(px, py)) activate(index);
}
