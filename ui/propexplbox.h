#pragma once

// The property inspector: a two-column list of a node's properties, names left of a
// draggable split, values right of it. The current row carries an in-place value editor and,
// where the property offers a value list or an editor, a button that drops the list down or
// runs the editor. Typed values go to the property's SetText at level 1, which validates them
// and stores them as pending changes of the node; the inspector knows the properties alone.

#include "ui/propertymodel.h"

#include <QElapsedTimer>
#include <QKeySequence>
#include <QLineEdit>
#include <QPixmap>
#include <QPersistentModelIndex>
#include <QStyledItemDelegate>
#include <QTreeView>

class TEProperties;
class TEProperty;
class TListButton;
class TPropExplBox;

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

// Paints the rows (the name left of the split, bold for a read-only property, indented by
// level with the expand sign; the value right of it, italic while pending, in the error
// colour when it cannot be read; the grid lines) and edits the current row: the editor it
// makes is the overlay with the value editor and the list button, which the inspector keeps
// on its current row.
class TPropDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit TPropDelegate(TPropExplBox *box);

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override;
    // Loads the row's value into the value editor.
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    // Stores the value editor's text; raises what the property raises.
    void setModelData(QWidget *editor, QAbstractItemModel *model,
                      const QModelIndex &index) const override;
    void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                              const QModelIndex &index) const override;

    // Paints the name cell of item in rect (the area left of the split).
    void PaintName(QPainter &p, const TPropItem &item, const QRect &rect) const;
    // Paints the value cell of item in rect (from the split to the right edge).
    void PaintValue(QPainter &p, const TPropItem &item, const QRect &rect) const;
    // The font of a value: italic while the property is pending.
    QFont ValueFont(const TPropItem &item) const;

private:
    void PaintGrid(QPainter &p, const QRect &rect, bool split) const;

    TPropExplBox *m_box;
};

// The inspector: a tree view over the property model, through a filter, with one overlay on
// the current row that the delegate makes. Row numbers are those of the rows shown.
class TPropExplBox : public QTreeView {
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

    int Count() const;
    TPropItem *Item(int index) const;
    int CurrentIndex() const;
    void SetCurrentIndex(int index);
    TEProperty *CurrentProperty() const;
    int Middle() const { return m_middle; }
    // Sets the split (a window setting); kept within bounds at the next size change.
    void SetMiddle(int x);
    int RowHeight() const { return m_rowHeight; }
    // The rows between the top of the client area and its bottom.
    int FirstVisible() const;
    int VisibleRows() const;
    // Only the rows whose property passes test are shown (empty: all); the test runs on the
    // rows added from now on and on those there are.
    void SetRowFilter(TPropertyFilter::TTest test);
    TPropertyModel *PropertyModel() const { return m_model; }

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
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    bool viewportEvent(QEvent *event) override;
    void selectionChanged(const QItemSelection &selected,
                          const QItemSelection &deselected) override;

private:
    friend class TPropDelegate;
    friend class TPropEdit;
    friend class TPropSelection;
    enum class TMouseMode { None, Tracking, Splitting };

    QModelIndex RowIndex(int row, int column = TPropertyModel::NameColumn) const;
    int SourceRow(int row) const;
    void Layout();
    void ShowCurrent();
    void Load();
    // Puts text into the value editor as a typed value, without storing it yet.
    void PutText(const QString &text);
    // The view's selection and current index follow the current row.
    void SelectCurrent();
    void RunEditor();
    void MoveBy(int delta);
    int PageRows() const;
    // Handles a navigation key common to the editor and the overlay; true when consumed.
    bool NavigationKey(QKeyEvent *event);
    void FocusAfterBox();
    void EndSplitDrag(bool apply);
    int ClampMiddle(int x) const;
    int RowAt(int y) const;
    // Name search on the overlay.
    bool SearchKey(QKeyEvent *event);
    int GroupStart(int index) const;
    bool Search(const QString &prefix);
    void GroupUp(bool escape);

    // Drop-down list handlers.
    void FillList(bool *canDrop);
    void ListAccepted();
    void ListCancelled();

    TPropertyModel *m_model;
    TPropertyFilter *m_filter;
    TPropDelegate *m_delegate;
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
    // The current row (column 0 of the filter), invalid for none.
    QPersistentModelIndex m_current;
    // The internal name of the current row's property, to find it again after a reload.
    QString m_currentName;
    QString m_loaded;
    QString m_prefix;
    bool m_busy = false;
    bool m_selecting = false;
    // The insertion point, in the model's rows.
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
