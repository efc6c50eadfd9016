#pragma once
// A list of text entries, each with a check mark: single selection, no border, entries 15
// pixels high, and an automatic drag: while the left button is held after a press on an
// entry, the moves of the mouse over the list are reported as drag-over points. Entries are
// bytes (paths); they are shown as UTF-8 but kept as they came.

#include <QListWidget>

#include <functional>
#include <string>

class TCheckListBox : public QListWidget {
public:
    static constexpr int ItemHeight = 15;

    explicit TCheckListBox(QWidget* Parent);

    int Count() const { return count(); }
    std::string Item(int Index) const;
    bool Checked(int Index) const;
    void SetChecked(int Index, bool Value);
    void Add(const std::string& Text);
    void Delete(int Index);
    // Moves entry From so that it ends at index To, with its check mark.
    void Move(int From, int To);
    void Clear() { clear(); }

    // The selected entry, -1 for none.
    int ItemIndex() const;
    void SetItemIndex(int Index);

    // The entry at a point of the list, -1 when the point is on no entry.
    int ItemAtPos(QPoint Point) const;

    // Handlers, in the order a press runs them: the click after the selection has followed the
    // press, then the mouse-down.
    std::function<void()> onClick;
    std::function<void(int Key)> onKeyUp;
    std::function<void(Qt::MouseButton Button, QPoint Point)> onMouseDown;
    std::function<void(QPoint Point)> onDragOver;

    // Whether a drag of an entry is going on.
    bool Dragging() const { return m_dragging; }

protected:
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseMoveEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;
    void keyReleaseEvent(QKeyEvent* Event) override;

private:
    bool m_dragging = false;
};
