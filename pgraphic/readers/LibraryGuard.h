#pragma once

#include <csetjmp>
#include <exception>
#include <utility>

// Carries a C++ exception across the frames of a C library whose error callbacks must not
// return. A callback runs its C++ part through Capture, which keeps what it raised, and then
// jumps back to the jump buffer of the active Guard; the kept exception is raised there, on our
// side of the library's frames.
class TLibraryGuard {
public:
    // Runs Call, which calls into the library, with Jump set to come back here. Nothing that
    // needs destruction may live in Call's frame or in the library's frames, because the jump
    // skips them.
    template <class F> void Guard(std::jmp_buf& Jump, F&& Call) {
        if (setjmp(Jump) == 0) {
            std::forward<F>(Call)();
            return;
        }
        std::exception_ptr E = std::move(m_pending);
        m_pending = nullptr;
        std::rethrow_exception(E);
    }

    // Runs a piece of C++ from inside a library callback; returns false, with the exception
    // kept for Guard, when it raised.
    template <class F> bool Capture(F&& Call) noexcept {
        try {
            std::forward<F>(Call)();
            return true;
        } catch (...) {
            m_pending = std::current_exception();
            return false;
        }
    }

private:
    std::exception_ptr m_pending;
};
