#pragma once
// A colour of the settings (0x00BBGGRR, red in the low byte) as Qt takes it.

#include <QColor>

#include <cstdint>

inline QColor SettingColor(int32_t Value) {
    const auto U = static_cast<uint32_t>(Value);
    return QColor(U & 0xFF, (U >> 8) & 0xFF, (U >> 16) & 0xFF);
}
