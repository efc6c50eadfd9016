#pragma once
// A colour of the settings (0x00BBGGRR, red in the low byte) as Qt takes it.

#include <QColor>

#include <cstdint>

inline QColor SettingColor(int32_t value) {
    const auto u = static_cast<uint32_t>(value);
    return QColor(u & 0xFF, (u >> 8) & 0xFF, (u >> 16) & 0xFF);
}
