#pragma once
// Which input ends a saver, and what an end request does around its question: any key but
// Pause, any button, and a pointer move of 3 pixels or more on both axes away from where the
// pointer was last noted (the first move of a show only notes it, and small moves add up). After
// a question (the password prompt) the next 5 moves count for nothing.

#include <cstdint>

class TEndInput {
public:
    // The show starts: the next move only notes where the pointer is.
    void Restart();

    // Whether a key (a Qt key code) is an end request; Pause freezes the show instead.
    static bool EndsOnKey(int Key);

    // Whether a move to (X, Y) is an end request.
    bool EndsOnMove(int32_t X, int32_t Y);

    // A question has just been put away: the next 5 moves count for nothing.
    void Asked() { m_ignoreMoves = 5; }

private:
    int32_t m_lastX = -1;
    int32_t m_lastY = -1;
    int32_t m_ignoreMoves = 0;
};
