#pragma once

#include "platform/DialogTemplate.h"

// Bitmap 110: the title picture at the top of the setup dialog, 300 x 163 pixels with a
// 256-entry palette, drawn by code once on first use.
const IndexedImage& titlePicture();
