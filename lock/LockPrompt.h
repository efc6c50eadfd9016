#pragma once
// The lock's password prompt as the lock sees it: a process of its own (PromptView.h) that
// draws the state the lock sends into a child window of the cover and takes no input. If that
// window is unmapped, destroyed or given another parent by anyone, or the process ends, the
// prompt is started again with the same state; the lock's cover and grabs are never involved.

#include "lock/PromptState.h"

#include <QObject>

#include <functional>
#include <memory>

class QProcess;
class TWindowWatch;

class TLockPrompt : public QObject {
public:
    // `Cover` gives the id of the window the prompt is put into at each start.
    explicit TLockPrompt(std::function<unsigned long()> Cover, QObject* Parent = nullptr);
    ~TLockPrompt() override; // Hide()
    TLockPrompt(const TLockPrompt&) = delete;
    TLockPrompt& operator=(const TLockPrompt&) = delete;

    // Shows `State`: starts the prompt when it is not up, else sends it the new state.
    void Show(const TPromptState& State);
    // Ends the prompt's process.
    void Hide();
    bool Shown() const { return m_wanted; }

private:
    void Start();
    void End();
    void ReadOutput();
    void Lost();

    std::function<unsigned long()> m_cover;
    TPromptState m_state;
    QProcess* m_process = nullptr;
    std::unique_ptr<TWindowWatch> m_watch;
    bool m_wanted = false;
    bool m_restartDue = false;
};
