#pragma once
// Which input ends a saver, and what an end request does around its question: any key but
// Pause, any button, and a pointer move of 3 pixels or more on both axes away from where the
// pointer was last noted (the first move of a show only notes it, and small moves add up). The
// question (the password) is asked with the cursor shown, one at a time, and the next 5 moves
// after it count for nothing.

#include <cstdint>
#include <functional>

class TEndInput {
public:
    // The show starts: the next move only notes where the pointer is.
    void Restart();

    // Whether a key (a Qt key code) is an end request; Pause freezes the show instead.
    static bool EndsOnKey(int Key);

    // Whether a move to (X, Y) is an end request.
    bool EndsOnMove(int32_t X, int32_t Y);

    // Asks MayEnd whether the saver may end. A request while the question is up is answered
    // by that question: false.
    bool Ask(const std::function<bool()>& MayEnd);

private:
    int32_t m_lastX = -1;
    int32_t m_lastY = -1;
    int32_t m_ignoreMoves = 0;
    bool m_asking = false;
};
