#pragma once
// The dialogs' fonts at their pixel heights. Liberation Sans has the metrics of the fonts
// the dialogs were laid out with, so texts fit their places.

#include <QFont>

inline QFont DialogFont(int PixelSize, bool Bold = false) {
    QFont Font(QStringLiteral("Liberation Sans"));
    Font.setStyleHint(QFont::SansSerif);
    Font.setPixelSize(PixelSize);
    Font.setBold(Bold);
    return Font;
}
