/*
 * Exposes the inspector to accessibility clients as a list whose children are one interface per
 * shown row. The list interface creates row interfaces lazily and registers them with Qt's
 * accessibility cache, keeping only their ids. Each row interface holds a guarded pointer to the
 * box and a row number, and asks the box for the row's item on every query. Its answers therefore
 * follow the box's current rows rather than a snapshot. Reads give the name, value and
 * description, and every text edit becomes a whole new value passed to SetRowValue.
 */
#include "ui/propexplboxaccessible.h"

#include "ui/propexplbox.h"

#include "framework/property.h"

#include <QAccessibleWidget>
#include <QPointer>

namespace {

// A row has no QObject of its own and is identified only by box and row number, so after a reload
// it stands for whatever row is shown at that position.
class TPropRowAccessible : public QAccessibleInterface,
                           public QAccessibleTextInterface,
                           public QAccessibleEditableTextInterface {
public:
    TPropRowAccessible(TPropExplBox *box, int index) : m_box(box), m_index(index) {}

    // Valid while the box exists and the row number is below the count of shown rows.
    bool isValid() const override { return m_box && m_index < m_box->Count(); }
    QObject *object() const override { return nullptr; }
    QWindow *window() const override { return m_box ? m_box->window()->windowHandle() : nullptr; }
    QAccessibleInterface *parent() const override
    {
        return QAccessible::queryAccessibleInterface(m_box.data());
    }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QAccessible::Role role() const override { return QAccessible::EditableText; }

    // With no item (box gone or no row at that number) only invalid is reported.
    QAccessible::State state() const override
    {
        QAccessible::State s;
        TPropItem *item = Item();
        if (!item) {
            s.invalid = true;
            return s;
        }
        s.focusable = true;
        s.selectable = true;
        s.readOnly = !HasPA(item->Attributes(), paEditable);
        s.editable = !s.readOnly;
        // Selected means this is the current row; focused also needs the value editor to hold the
        // focus, since the overlay can hold it on the same row during the name search.
        s.selected = m_index == m_box->CurrentIndex();
        s.focused = s.selected && m_box->Editor()->hasFocus();
        // A popup is reported only for the value-list editor type.
        s.hasPopup = item->EditorType() == TPropEditor::peValues;
        return s;
    }

    // Derived from the row's distance to the first visible row; e.g. row 12 with first visible row
    // 10 and 18-pixel rows has its top 36 pixels below the viewport's top, mapped to screen
    // coordinates.
    QRect rect() const override
    {
        if (!isValid())
            return {};
        const int top = (m_index - m_box->FirstVisible()) * m_box->RowHeight();
        const QWidget *view = m_box->viewport();
        return QRect(view->mapToGlobal(QPoint(0, top)), QSize(view->width(), m_box->RowHeight()));
    }

    QString text(QAccessible::Text t) const override
    {
        TPropItem *item = Item();
        if (!item)
            return {};
        switch (t) {
        case QAccessible::Name:
            return item->Name();
        case QAccessible::Value:
            return item->Value();
        case QAccessible::Description:
            // A description that throws reads as empty, so the exception never reaches Qt's
            // accessibility code.
            try {
                return item->Property()->GetDescription();
            } catch (const std::exception &) {
                return {};
            }
        default:
            return {};
        }
    }

    void setText(QAccessible::Text t, const QString &text) override
    {
        // Only the value is writable; the box makes the row current and stores the text as typing
        // would, so the property's validation applies.
        if (t == QAccessible::Value && isValid())
            m_box->SetRowValue(m_index, text);
    }

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface *>(this);
        if (type == QAccessible::EditableTextInterface)
            return static_cast<QAccessibleEditableTextInterface *>(this);
        return nullptr;
    }

    // Text: the value.
    void selection(int, int *startOffset, int *endOffset) const override
    {
        *startOffset = *endOffset = 0;
    }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    QString text(int startOffset, int endOffset) const override
    {
        return Value().mid(startOffset, endOffset - startOffset);
    }
    // Counted in UTF-16 code units, as QString sizes are.
    int characterCount() const override { return int(Value().size()); }
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint &) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int, int *startOffset, int *endOffset) const override
    {
        *startOffset = *endOffset = 0;
        return {};
    }

    // Editable text: every change stores the whole new value.
    void deleteText(int startOffset, int endOffset) override
    {
        replaceText(startOffset, endOffset, QString());
    }
    void insertText(int offset, const QString &text) override { replaceText(offset, offset, text); }
    // Offsets are clamped to the value, with end no earlier than start, then the whole edited
    // value is stored; e.g. on "abcdef", (2, 4, "XY") gives "abXYef" and (4, 2, "Z") clamps end to
    // 4 and gives "abcdZef".
    void replaceText(int startOffset, int endOffset, const QString &text) override
    {
        QString value = Value();
        const int start = std::clamp(startOffset, 0, int(value.size()));
        const int end = std::clamp(endOffset, start, int(value.size()));
        setText(QAccessible::Value, value.replace(start, end - start, text));
    }

private:
    TPropItem *Item() const { return m_box ? m_box->Item(m_index) : nullptr; }
    QString Value() const { return text(QAccessible::Value); }

    // Guarded so that a row interface outliving the inspector reads as invalid.
    QPointer<TPropExplBox> m_box;
    int m_index;
};

class TPropExplBoxAccessible : public QAccessibleWidget {
public:
    explicit TPropExplBoxAccessible(TPropExplBox *box) : QAccessibleWidget(box, QAccessible::List)
    {
    }
    // Qt's cache owns the row interfaces by id, so each one created is deleted here.
    ~TPropExplBoxAccessible() override { ReleaseRows(0); }

    int childCount() const override { return Box()->Count(); }
    QAccessibleInterface *child(int index) const override
    {
        if (index < 0 || index >= childCount())
            return nullptr;
        // Row interfaces at or beyond the current count are dropped before a child is handed out;
        // e.g. a count falling from 20 to 15 deletes the interfaces of rows 15 to 19.
        ReleaseRows(childCount());
        // One interface per row number, reused across calls so clients keep the same object for a
        // row.
        auto it = m_rows.find(index);
        if (it == m_rows.end()) {
            auto *row = new TPropRowAccessible(Box(), index);
            it = m_rows.insert(index, QAccessible::registerAccessibleInterface(row));
        }
        return QAccessible::accessibleInterface(it.value());
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        // Only rows already created are searched; a row never asked for yields -1.
        for (auto it = m_rows.begin(); it != m_rows.end(); ++it) {
            if (QAccessible::accessibleInterface(it.value()) == child)
                return it.key();
        }
        return -1;
    }
    QAccessibleInterface *childAt(int x, int y) const override
    {
        // Starts at the first visible row, creating interfaces as needed, and returns the first
        // row whose screen rect holds the point.
        for (int i = Box()->FirstVisible(); i < childCount(); ++i) {
            QAccessibleInterface *row = child(i);
            if (row->rect().contains(x, y))
                return row;
        }
        return nullptr;
    }

private:
    TPropExplBox *Box() const { return static_cast<TPropExplBox *>(widget()); }
    // Drops the interfaces of rows at or beyond count.
    void ReleaseRows(int count) const
    {
        for (auto it = m_rows.begin(); it != m_rows.end();) {
            if (it.key() >= count) {
                QAccessible::deleteAccessibleInterface(it.value());
                it = m_rows.erase(it);
            } else {
                ++it;
            }
        }
    }

    // Mutable because child creates interfaces from const methods.
    mutable QHash<int, QAccessible::Id> m_rows;
};

}  // namespace

// Null for any object that is not an inspector, leaving other factories or the defaults to answer.
QAccessibleInterface *PropExplBoxAccessibleFactory(const QString &, QObject *object)
{
    if (auto *box = qobject_cast<TPropExplBox *>(object))
        return new TPropExplBoxAccessible(box);
    return nullptr;
}
