#pragma once

// The property inspector: a two-column list of a node's properties, names left of a
// draggable split, values right of it. The current row carries an in-place value editor and,
// where the property offers a value list or an editor, a button that drops the list down or
// runs the editor. Typed values go to the property's SetText at level 1, which validates them
// and stores them as pending changes of the node; the inspector knows the properties alone.

#include "framework/propertydefs.h"

#include <QAbstractScrollArea>
#include <QElapsedTimer>
#include <QKeySequence>
#include <QLineEdit>
#include <QPixmap>

#include <memory>
#include <vector>

class TEProperties;
class TEProperty;
class TListButton;
class TPropExplBox;

enum class TPropEditor { peNone, peValues, peEditor };

// One row of the inspector: a property (not owned) and how it is shown.
class TPropItem {
public:
    TPropItem(TEProperty *property, bool raw, int level);

    TEProperty *Property() const { return m_property; }
    // The display name; raw: internal name->"display name".
    QString Name() const;
    TEPropertyAttributes Attributes() const;
    TPropEditor EditorType() const;
    // The display text; raw: stored value->"display text". Never fails: a failure to read
    // shows as "Internal error: message".
    QString Value() const;
    // The property's SetText at level 1; raises what the property raises.
    void SetValue(const QString &text);
    int DisplayLimit() const;
    bool IsExpanded() const { return m_expanded; }
    void SetExpanded(bool expanded) { m_expanded = expanded; }
    bool IsExpandable() const { return HasPA(Attributes(), paSubProperties); }
    int ItemLevel() const { return m_level; }

private:
    TEProperty *m_property;
    bool m_raw;
    int m_level;
    bool m_expanded = false;
};

// The in-place value editor of the current row.
class TPropEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit TPropEdit(TPropExplBox *box, QWidget *parent);

protected:
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    TPropExplBox *m_box;
};

// The overlay on the current row: paints the row's name and, while it has the focus, the
// caret of the name search.
class TPropSelection : public QWidget {
    Q_OBJECT
public:
    explicit TPropSelection(TPropExplBox *box);

protected:
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    void Forward(QMouseEvent *event, void (TPropExplBox::*handler)(QMouseEvent *));

    TPropExplBox *m_box;
};

class TPropExplBox : public QAbstractScrollArea {
    Q_OBJECT
    Q_PROPERTY(int Middle READ Middle)
    Q_PROPERTY(int CurrentIndex READ CurrentIndex WRITE SetCurrentIndex)
    Q_PROPERTY(int Count READ Count)
public:
    explicit TPropExplBox(QWidget *parent = nullptr);
    ~TPropExplBox() override;

    // Shows the properties of list (raw: stored and displayed forms). Showing the same list
    // again keeps the current row and its focus and reloads the values.
    void ShowProperties(TEProperties *list, bool raw = false);
    // Adds a row at the insertion point and moves the insertion point one down.
    void Add(TEProperty *property, bool raw = false);
    void Clear();
    int FindByName(const QString &name) const;

    int Count() const { return int(m_rows.size()); }
    TPropItem *Item(int index) const;
    int CurrentIndex() const { return m_current; }
    void SetCurrentIndex(int index);
    TEProperty *CurrentProperty() const;
    int Middle() const { return m_middle; }
    // Sets the split (a window setting); kept within bounds at the next size change.
    void SetMiddle(int x);
    int RowHeight() const { return m_rowHeight; }
    // The rows between the top of the client area and its bottom.
    int FirstVisible() const;
    int VisibleRows() const;

    // Which edits Commit stores: the edit line's text always, or only when it was modified.
    enum class TCommit { Always, IfModified };
    // Stores the editor's text into the current row; a refused value is reported through the
    // application's error handler and the rows reload. False when the value was refused.
    bool Commit(TCommit which);
    // Toggles a row with sub-properties.
    void Toggle(int index);
    // Makes row index current and stores text as its typed value (accessibility clients).
    bool SetRowValue(int index, const QString &text);

    // The window's command keys: they reach the window's commands from the editor and the name
    // search instead of editing or searching (Apply, Cancel, Help, ...).
    void SetCommandKeys(const QList<QKeySequence> &keys) { m_commandKeys = keys; }
    bool IsCommandKey(const QKeyEvent *event) const;

    TPropEdit *Editor() const { return m_edit; }
    TListButton *Button() const { return m_button; }
    TPropSelection *Selection() const { return m_selection; }

signals:
    // The current row changed (the window shows the property's description).
    void currentPropertyChanged(TEProperty *property);
    // The split moved by the user (the window keeps it as a setting).
    void middleChanged(int middle);
    // A row was expanded: rows added now become its children.
    void expanding(TEProperty *property);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    bool viewportEvent(QEvent *event) override;

private:
    friend class TPropEdit;
    friend class TPropSelection;
    enum class TMouseMode { None, Tracking, Splitting };

    void Layout();
    void ShowCurrent();
    void Load();
    void UpdateScrollRange();
    void EnsureVisible(int index);
    void RunEditor();
    void MoveBy(int delta);
    int PageRows() const;
    // Handles a navigation key common to the editor and the overlay; true when consumed.
    bool NavigationKey(QKeyEvent *event);
    void FocusAfterBox();
    void EndSplitDrag(bool apply);
    int ClampMiddle(int x) const;
    int RowAt(int y) const;
    void PaintRow(QPainter &p, int index, const QRect &rect, bool withValue) const;
    // Name search on the overlay.
    bool SearchKey(QKeyEvent *event);
    int GroupStart(int index) const;
    bool Search(const QString &prefix);
    void GroupUp(bool escape);

    // Drop-down list handlers.
    void FillList(bool *canDrop);
    void ListAccepted();
    void ListCancelled();

    std::vector<std::unique_ptr<TPropItem>> m_rows;
    TEProperties *m_shown = nullptr;
    TPropSelection *m_selection;
    TPropEdit *m_edit;
    TListButton *m_button;
    QPixmap m_arrowGlyph;
    QPixmap m_dotsGlyph;
    int m_rowHeight = 0;
    int m_middle = 0;
    // The split as set or dragged, 0 for half the width; each size change keeps the split at
    // this within the bounds of that size, so a passing small size does not move it for good.
    int m_wantedMiddle = 0;
    int m_current = -1;
    // The internal name of the current row's property, to find it again after a reload.
    QString m_currentName;
    QString m_loaded;
    QString m_prefix;
    bool m_busy = false;
    int m_insertPos = 0;
    int m_insertLevel = 0;
    TMouseMode m_mouseMode = TMouseMode::None;
    int m_dragPos = 0;
    int m_dragOffset = 0;
    QElapsedTimer m_lastPress;
    QList<QKeySequence> m_commandKeys;
};

// The bitmaps of the list button: the arrow for a value list, the dots for an editor.
QPixmap InspectArrowGlyph();
QPixmap InspectDotsGlyph();
