#pragma once
// Hints of the setup process: a control's hint text comes up in a speech bubble (white
// shadow, 8-point sans-serif, black) when the mouse has rested on the control for the hint
// pause, as long as the control's hint is switched on. Moving off the control, a click or a
// key hides it.

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

class QWidget;

class THintBubble;

class THints : public QObject {
public:
    explicit THints(QObject* Parent = nullptr);
    ~THints() override;

    // Gives a control its hint, switched on.
    void SetHint(QWidget* Control, const QString& Text);
    QString Hint(QWidget* Control) const;
    void SetShowHint(QWidget* Control, bool Show);
    bool ShowHint(QWidget* Control) const;

    // Milliseconds the mouse rests before a bubble shows.
    int HintPause() const { return m_timer.interval(); }
    void SetHintPause(int Milliseconds) { m_timer.setInterval(Milliseconds); }

    // The bubble showing now, or nullptr.
    QWidget* Bubble() const;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    struct TEntry {
        QString text;
        bool show = true;
    };
    void Arm(QWidget* Control);
    void ShowBubble();
    void HideBubble();

    QHash<QWidget*, TEntry> m_entries;
    QTimer m_timer;
    QPointer<QWidget> m_pending;
    THintBubble* m_bubble = nullptr;
};
