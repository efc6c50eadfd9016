#pragma once

// Drawing a picture for Qt: the picture scaled by nearest pixel onto a 32-bit image.

#include "PGraphic.h"

#include <QImage>

// The whole picture drawn into a Width x Height image (null when either is below 1).
QImage DrawToImage(const TPixelGraphic& Picture, int Width, int Height);
