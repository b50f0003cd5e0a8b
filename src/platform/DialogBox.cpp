#include "platform/DialogBox.h"

#include "platform/DialogManager.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

namespace {
constexpr int kBoxFontPoints = 8;

// The information icon, drawn here: a blue disc with a white "i", 32 pixels square.
const IndexedImage& informationIcon()
{
    static IndexedImage icon;
    if (!icon.pixels.empty()) return icon;
    constexpr int size = 32;
    icon.width = icon.height = size;
    const std::uint8_t colours[3][3] = {{212, 208, 200}, {40, 84, 200}, {255, 255, 255}};
    for (int i = 0; i < 3; ++i) std::copy(colours[i], colours[i] + 3, icon.palette[i]);
    icon.pixels.assign(std::size_t(size) * size, 0);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const double dx = x - 15.5, dy = y - 15.5;
            std::uint8_t index = dx * dx + dy * dy <= 15.0 * 15.0 ? 1 : 0;
            const bool dot = x >= 14 && x <= 17 && y >= 7 && y <= 10;
            const bool stem = x >= 14 && x <= 17 && y >= 13 && y <= 24;
            const bool foot = x >= 12 && x <= 19 && y >= 23 && y <= 24;
            const bool cap = x >= 12 && x <= 17 && y >= 13 && y <= 14;
            if (index == 1 && (dot || stem || foot || cap)) index = 2;
            icon.pixels[std::size_t(y) * size + x] = index;
        }
    }
    return icon;
}

int boxProcedure(DialogManager& dialog, DialogMessage message, int controlId)
{
    if (message != DialogMessage::Command) return 0;
    // OK, Return (the default button) and Escape (the cancel command) all close it.
    if (controlId == kIdOk || controlId == kIdCancel) dialog.endDialog(1);
    return 1;
}

// The box drawn by the dialog manager in the system's sans font: the icon, the text (its
// lines as given) and an OK button below, all in dialog units measured from that font.
// False when it cannot be shown (no display, no font).
}

bool showDialogBox(const char* text, const char* caption)
{
    int unitX = 0, unitY = 0, textWidth = 0, textHeight = 0;
    if (!DialogManager::fontBaseUnits(kBoxFontPoints, unitX, unitY) || unitX <= 0 || unitY <= 0) return false;
    if (!DialogManager::textExtent(kBoxFontPoints, text, textWidth, textHeight)) return false;
    const int margin = 7;
    const int iconWidth = (32 * 4 + unitX - 1) / unitX;
    const int iconHeight = (32 * 8 + unitY - 1) / unitY;
    const int textUnitsWide = (textWidth * 4 + unitX - 1) / unitX + 2;
    const int textUnitsHigh = (textHeight * 8 + unitY - 1) / unitY + 2;
    const int textX = margin + iconWidth + margin;
    const int buttonWidth = 50, buttonHeight = 14;
    const int width = std::max({textX + textUnitsWide + margin, buttonWidth + 2 * margin, 120});
    const int buttonY = margin + std::max(iconHeight, textUnitsHigh) + margin;
    const int height = buttonY + buttonHeight + margin;
    const DialogControl controls[] = {
        {ControlKind::DefPushButton, kIdOk, "OK", (width - buttonWidth) / 2, buttonY, buttonWidth, buttonHeight,
         StyleTabStop, false, nullptr},
        {ControlKind::Picture, kNoControlId, "", margin, margin, iconWidth, iconHeight, 0, false, &informationIcon()},
        {ControlKind::StaticText, kNoControlId, text, textX, margin + std::max(0, (iconHeight - textUnitsHigh) / 2),
         textUnitsWide, textUnitsHigh, 0, false, nullptr},
    };
    const DialogTemplate box{0, 0, width, height, kBoxFontPoints, controls, int(std::size(controls)), caption};
    DialogManager dialog(box, boxProcedure);
    return dialog.run() >= 0;
}
