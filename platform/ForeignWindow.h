#pragma once
// Another client's window that we draw into (a screen-saver host's window, or the root
// window): its size, its resizes and its end. It is watched on an X connection of its own,
// so that the toolkit's event handling never sees or swallows these events.

#include <QSize>

#include <functional>
#include <memory>

class QSocketNotifier;
typedef struct _XDisplay Display;

class TForeignWindow {
public:
    // Watches window `Id`; 0 watches the root window of the default screen.
    explicit TForeignWindow(unsigned long Id);
    ~TForeignWindow();
    TForeignWindow(const TForeignWindow&) = delete;
    TForeignWindow& operator=(const TForeignWindow&) = delete;

    // False when the display could not be opened or the window did not exist.
    bool Exists() const { return m_exists; }
    unsigned long Id() const { return m_id; }
    QSize Size() const { return m_size; }

    // Called from the event loop after the window has changed its size, and once it is gone.
    void OnResized(std::function<void(QSize)> Resized) { m_resized = std::move(Resized); }
    void OnDestroyed(std::function<void()> Destroyed) { m_destroyed = std::move(Destroyed); }

private:
    struct TDisplayCloser {
        void operator()(Display* XConnection) const;
    };
    void ReadEvents();

    std::unique_ptr<Display, TDisplayCloser> m_display;
    std::unique_ptr<QSocketNotifier> m_notifier;
    unsigned long m_id = 0;
    bool m_exists = false;
    QSize m_size;
    std::function<void(QSize)> m_resized;
    std::function<void()> m_destroyed;
};
