/*
 * Extends QListWidget with check marks, fixed row heights and plain callbacks in place of signals.
 * Each row holds its text twice: decoded for display, and as the original bytes that Item()
 * returns. A left press on a row starts a drag, during which moves go to onDragOver instead of the
 * base class; nothing here reorders the rows by itself, so a handler has to call Move.
 */
#include "setup/CheckList.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyledItemDelegate>

namespace {

// Bytes that are not valid UTF-8 are altered in the displayed text, so a path must be read back
// from this role.
constexpr int BytesRole = Qt::UserRole;

class TFixedHeightDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem& Option, const QModelIndex& Index) const override {
        return {QStyledItemDelegate::sizeHint(Option, Index).width(), TCheckListBox::ItemHeight};
    }
};

} // namespace

TCheckListBox::TCheckListBox(QWidget* Parent) : QListWidget(Parent) {
    setFrameShape(QFrame::NoFrame);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setUniformItemSizes(true);
    setItemDelegate(new TFixedHeightDelegate(this));
    setDragEnabled(false);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

// Index must name an existing row: item() returns null for others, and the result is used
// unchecked. Checked and SetChecked depend on the same.
std::string TCheckListBox::Item(int Index) const {
    const QByteArray Bytes = item(Index)->data(BytesRole).toByteArray();
    return {Bytes.constData(), size_t(Bytes.size())};
}

bool TCheckListBox::Checked(int Index) const {
    return item(Index)->checkState() == Qt::Checked;
}

void TCheckListBox::SetChecked(int Index, bool Value) {
    item(Index)->setCheckState(Value ? Qt::Checked : Qt::Unchecked);
}

void TCheckListBox::Add(const std::string& Text) {
    auto* Entry = new QListWidgetItem(QString::fromUtf8(Text.data(), qsizetype(Text.size())));
    Entry->setData(BytesRole, QByteArray(Text.data(), qsizetype(Text.size())));
    Entry->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    Entry->setCheckState(Qt::Unchecked);
    addItem(Entry);
}

void TCheckListBox::Delete(int Index) {
    // takeItem hands the entry over to the caller, so it has to be deleted here.
    delete takeItem(Index);
}

// To counts positions after the removal: in A, B, C, Move(0, 2) first leaves B, C and then inserts
// A at 2, giving B, C, A. The same item object goes back in, which is how its bytes and check mark
// are kept.
void TCheckListBox::Move(int From, int To) {
    if (From == To) return;
    const bool WasSelected = ItemIndex() == From;
    QListWidgetItem* Entry = takeItem(From);
    insertItem(To, Entry);
    // Taking the entry out drops its selection, so it is selected again at the new place.
    if (WasSelected) SetItemIndex(To);
}

int TCheckListBox::ItemIndex() const {
    const QList<QListWidgetItem*> Selected = selectedItems();
    return Selected.isEmpty() ? -1 : row(Selected.front());
}

void TCheckListBox::SetItemIndex(int Index) {
    if (Index < 0 || Index >= count()) {
        clearSelection();
        // The current row is reset too, since clearing the selection leaves it where it was.
        setCurrentRow(-1);
        return;
    }
    setCurrentRow(Index, QItemSelectionModel::ClearAndSelect);
}

int TCheckListBox::ItemAtPos(QPoint Point) const {
    const QListWidgetItem* Entry = itemAt(Point);
    return Entry ? row(Entry) : -1;
}

void TCheckListBox::mousePressEvent(QMouseEvent* Event) {
    // The base class goes first so that handlers already find the new selection.
    QListWidget::mousePressEvent(Event);
    const QPoint Point = Event->position().toPoint();
    if (Event->button() == Qt::LeftButton) {
        if (onClick) onClick();
        // Looked up after onClick, so the drag state fits the list as that handler left it. A
        // press on the empty area still counts as a click but starts no drag.
        m_dragging = ItemAtPos(Point) >= 0;
    }
    if (onMouseDown) onMouseDown(Event->button(), Point);
}

void TCheckListBox::mouseMoveEvent(QMouseEvent* Event) {
    // The selection follows the dragged entry, not the pointer, so the view's own
    // drag-selection is left out while dragging.
    if (!m_dragging || !(Event->buttons() & Qt::LeftButton)) {
        QListWidget::mouseMoveEvent(Event);
        return;
    }
    const QPoint Point = Event->position().toPoint();
    // While the button is held, Qt keeps sending moves from outside the widget; those are dropped.
    if (rect().contains(Point) && onDragOver) onDragOver(Point);
}

void TCheckListBox::mouseReleaseEvent(QMouseEvent* Event) {
    if (Event->button() == Qt::LeftButton) m_dragging = false;
    QListWidget::mouseReleaseEvent(Event);
}

void TCheckListBox::keyReleaseEvent(QKeyEvent* Event) {
    QListWidget::keyReleaseEvent(Event);
    // A held key produces repeated release events; only the real release is passed on.
    if (!Event->isAutoRepeat() && onKeyUp) onKeyUp(Event->key());
}
