#pragma once

#include "platform/DialogManager.h"

// The setup dialog (resource 109): its template, its procedure and the resolution mapping.

// Control ids of the dialog.
enum SetupControlId {
    IdGo = 1,
    IdBackToReality = 2,
    Id800x600 = 1002,
    Id640x400 = 1003,
    Id320x200 = 1004,
    IdInAWindow = 1006,
    IdHelp = 1007,
    IdSound = 1008,
    Id720x576 = 1009,
    Id512x384 = 1010,
    Id400x300 = 1011,
    Id24Bits = 1012,
    Id16Bits = 1013,
    IdMotionBlur = 1014,
    IdLoop = 1015,
    Id32Bits = 1016,
};

struct ResolutionMode {
    int buttonId;
    const char* buttonText;
    int width;
    int height;
};
// The six modes, by resolutionChoice.
extern const ResolutionMode kResolutionModes[6];

const DialogTemplate& setupDialogTemplate();
int setupDialogProcedure(DialogManager& dialog, DialogMessage message, int controlId);

// The information box of "Help???".
extern const char* const kHelpCaption;
extern const char* const kHelpText;

// Step 1 of the start-up: the option values the dialog starts from.
void prepareStartUpChoices();
// Step 4: resolutionChoice to screenWidth and screenHeight.
void applyResolutionChoice();
