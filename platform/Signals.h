#pragma once
// The ending signals (TERM, INT, HUP) as events of the event loop: the handler only writes the
// signal's number to a pipe, and the loop reads it, so that the program can end the usual way
// (display size set back, grabs let go) instead of dying where it stood.

#include <QObject>

#include <functional>

class QSocketNotifier;

class TEndSignals : public QObject {
public:
    // `OnSignal` runs on the event loop's thread with the signal's number.
    explicit TEndSignals(std::function<void(int)> OnSignal, QObject* Parent = nullptr);
    ~TEndSignals() override; // the earlier handlers come back
    TEndSignals(const TEndSignals&) = delete;
    TEndSignals& operator=(const TEndSignals&) = delete;

private:
    void Read();

    std::function<void(int)> m_onSignal;
    QSocketNotifier* m_notifier = nullptr;
};
