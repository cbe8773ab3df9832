#pragma once
// The Qt side of TQLBitmap, for the platform and the painting code only.

#include <QImage>

#include "platform/qlbitmap.h"

struct TQLBitmap::TPrivate {
  QImage image;
};
