/*
 * Judges keys and pointer moves, measuring moves against a noted position that is (-1, -1) until
 * one is noted.
 */
#include "platform/EndInput.h"

#include <Qt>

#include <cstdlib>

void TEndInput::Restart() {
    m_lastX = -1;
    m_lastY = -1;
}

bool TEndInput::EndsOnKey(int Key) {
    return Key != Qt::Key_Pause;
}

bool TEndInput::EndsOnMove(int32_t X, int32_t Y) {
    if (m_ignoreMoves > 0) {
        --m_ignoreMoves;
        return false;
    }
    if (m_lastX == -1 && m_lastY == -1) {
        m_lastX = X;
        m_lastY = Y;
        return false;
    }
    // The noted position stays, so from (100, 100) a move to (102, 102) fails but (103, 103) then
    // passes.
    if (std::abs(X - m_lastX) < 3 || std::abs(Y - m_lastY) < 3) return false;
    m_lastX = X;
    m_lastY = Y;
    return true;
}

