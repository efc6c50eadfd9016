#pragma once
// Watches that a window stays mapped where it was put: as a child of `Parent`, mapped. Any
// unmap, destroy or reparent of it, by anyone, is reported once. It is watched on an X
// connection of its own, so that the toolkit's event handling never sees these events, and its
// state is read after the watch began, so that a change made just before counts too.

#include <functional>
#include <memory>

class QObject;
class QSocketNotifier;
typedef struct _XDisplay Display;

class TWindowWatch {
public:
    // `Lost` is called from the event loop once the window is unmapped, destroyed or given
    // another parent (also when that had happened before the watch began).
    TWindowWatch(unsigned long WindowId, unsigned long Parent, std::function<void()> Lost);
    ~TWindowWatch();
    TWindowWatch(const TWindowWatch&) = delete;
    TWindowWatch& operator=(const TWindowWatch&) = delete;

    bool Lost() const { return m_lost; }

private:
    struct TDisplayCloser {
        void operator()(Display* XConnection) const;
    };
    void ReadEvents();
    void Lose();

    std::unique_ptr<QObject> m_context; // the report goes with the watch
    std::unique_ptr<Display, TDisplayCloser> m_display;
    std::unique_ptr<QSocketNotifier> m_notifier;
    unsigned long m_window;
    std::function<void()> m_onLost;
    bool m_lost = false;
};
