/*
 * The property inspector: a QTreeView over a TPropertyFilter of a TPropertyModel, whose rows
 * TPropDelegate paints and whose current row is covered by one overlay (TPropSelection) that holds
 * a line editor (TPropEdit) and a list button. ShowProperties fills the rows through Add;
 * SetCurrentIndex makes a row current, ShowCurrent sets up the button, Layout moves the overlay
 * onto the row, and Load fills the editor through the delegate's setEditorData. Commit goes back
 * through setModelData, which raises what the property raises; HandleException reports it and Load
 * puts the stored value back. m_busy marks text put in by code, so the editor's textChanged
 * handler leaves it alone, and m_selecting marks selection changes the inspector makes itself.
 * Keys go to the editor, or to the overlay when it has the focus, where typing searches names with
 * m_prefix; mouse events on the overlay are handed to the inspector's own handlers.
 */
#include "ui/propexplbox.h"

#include "ui/errorhandler.h"
#include "ui/listbutton.h"

#include "databases/db.h"
#include "framework/errors.h"
#include "framework/property.h"

#include <QAccessible>
#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QScopeGuard>
#include <QToolTip>

#include <algorithm>

namespace {

// Pixels either side of the split that grab it.
constexpr int kSplitGrip = 2;
// The split keeps this many row heights for the names and for the values.
constexpr int kMinNameRows = 2;
constexpr int kMinValueRows = 3;
// Offsets of the name-search caret.
constexpr int kCaretLevelIndent = 10;
constexpr int kCaretLeft = 8;
constexpr int kCaretTop = 2;

// The main Return key and the keypad's Enter count alike.
bool IsEnter(int key)
{
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

// The keys NavigationKey turns into moves of the current row; Home and End are not among them.
bool IsNavigation(int key)
{
    return key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_PageUp ||
           key == Qt::Key_PageDown;
}

// Keys the inspector handles itself rather than the window's shortcuts.
bool IsInspectorKey(const QKeyEvent *event)
{
    const int key = event->key();
    return IsEnter(key) || IsNavigation(key) || key == Qt::Key_Escape || key == Qt::Key_Tab ||
           key == Qt::Key_Backtab;
}

// A copy of the event with a new local position and the same scene and global positions, buttons,
// modifiers and device, so the inspector's handlers can take a press made on the overlay.
QMouseEvent Remapped(const QMouseEvent *event, const QPointF &position)
{
    return QMouseEvent(event->type(), position, event->scenePosition(), event->globalPosition(),
                       event->button(), event->buttons(), event->modifiers(),
                       event->pointingDevice());
}

}  // namespace

// The glyph of rows with a value list (peValues).
QPixmap InspectArrowGlyph()
{
    return TListButton::DefaultGlyph();
}

// The glyph of rows with an editor of their own (peEditor): three 2x2 squares 4 px apart, in the
// application's button text colour at the time of the call.
QPixmap InspectDotsGlyph()
{
    QPixmap glyph(9, 2);
    glyph.fill(Qt::transparent);
    QPainter p(&glyph);
    const QColor colour = QApplication::palette().color(QPalette::ButtonText);
    // x runs 0, 4, 8: three dots in a 9 px wide strip.
    for (int x = 0; x < 9; x += 4)
        p.fillRect(x, 0, 2, 2, colour);
    return glyph;
}

// ---------------------------------------------------------------- TPropEdit

TPropEdit::TPropEdit(TPropExplBox *box, QWidget *parent) : QLineEdit(parent), m_box(box)
{
    setObjectName(QStringLiteral("EditControl"));
    setFrame(false);
    // Tab never lands here directly: it reaches the inspector, whose focusInEvent passes the focus
    // on to this editor.
    setFocusPolicy(Qt::ClickFocus);
    // A line edit insets its text by fixed margins of its own (2 px across; down, the centring
    // in a box one row high less the border lines): taking them back puts the typed value
    // exactly where the rows draw theirs, with the editor's box left where it is.
    setTextMargins(-2, -1, 0, 0);
    // While Load or PutText set the text, m_busy is true and nothing is stored; with no current
    // row there is nothing to store it in.
    connect(this, &QLineEdit::textChanged, this, [this] {
        TPropItem *item = m_box->Item(m_box->CurrentIndex());
        if (m_box->m_busy || !item)
            return;
        // Text put in from outside rather than typed (an accessibility client sets the whole
        // value) is stored as if typed and entered, once the editor has taken it in whole.
        if (!isModified()) {
            setModified(true);
            // Queued, and with IfModified, so the store runs after setText has returned, and not
            // at all if something in between stored the text or cleared the flag.
            QMetaObject::invokeMethod(
                this, [this] { m_box->Commit(TPropExplBox::TCommit::IfModified); },
                Qt::QueuedConnection);
        } else if (item->Attributes().testFlag(ZaVAttr::AutoUpdate)) {
            // A property marked AutoUpdate is stored on every keystroke; Commit clears the
            // modified flag before it stores.
            m_box->Commit(TPropExplBox::TCommit::Always);
        }
    });
}

bool TPropEdit::event(QEvent *event)
{
    if (event->type() == QEvent::ShortcutOverride &&
        m_box->IsCommandKey(static_cast<QKeyEvent *>(event))) {
        // The window's command runs on the value typed so far (Apply finds the node modified);
        // a refused value keeps the key from running it.
        if (m_box->Commit(TPropExplBox::TCommit::IfModified))
            event->ignore();
        else
            event->accept();
        // Accepting a ShortcutOverride makes Qt deliver the key as a key press to this editor
        // instead of firing the shortcut; ignoring it lets the window's shortcut run.
        return true;
    }
    // Enter, Escape, Tab and the row moves stay with the inspector even where the window binds
    // them.
    if (event->type() == QEvent::ShortcutOverride &&
        IsInspectorKey(static_cast<QKeyEvent *>(event))) {
        event->accept();
        return true;
    }
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        // Tab is sent to keyPressEvent directly, since QWidget::event would spend it on moving the
        // focus along the chain first.
        if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
            keyPressEvent(key);
            return true;
        }
    }
    return QLineEdit::event(event);
}

void TPropEdit::keyPressEvent(QKeyEvent *event)
{
    // Any key ends a split drag without moving the split.
    m_box->EndSplitDrag(false);
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    const bool alt = event->modifiers() & Qt::AltModifier;
    const int key = event->key();
    if (IsEnter(key) && ctrl) {
        m_box->RunEditor();
    } else if (IsEnter(key)) {
        // On success the editor is loaded again so it shows the stored value's own text; on
        // refusal Commit has loaded it already.
        if (m_box->Commit(TPropExplBox::TCommit::Always))
            m_box->Load();
    } else if (key == Qt::Key_Escape) {
        // The text loaded with the row is stored again, which also sets back what an AutoUpdate
        // property took from the keystrokes since.
        m_box->PutText(m_box->m_loaded);
        m_box->Commit(TPropExplBox::TCommit::Always);
        m_box->Load();
    } else if ((key == Qt::Key_Tab || key == Qt::Key_Backtab) && ctrl) {
        // Ctrl+Tab leaves the inspector for the next widget in the focus chain.
        m_box->FocusAfterBox();
    } else if (key == Qt::Key_Tab || key == Qt::Key_Backtab) {
        // Plain Tab moves to the name search on the same row.
        m_box->m_selection->setFocus(Qt::TabFocusReason);
    } else if (key == Qt::Key_Down && alt) {
        if (!m_box->m_button->isHidden())
            m_box->m_button->DropDown();
    } else if (!m_box->NavigationKey(event)) {
        QLineEdit::keyPressEvent(event);
        // A read-only editor ignores typing; it must not reach the name search behind it.
        if (!event->text().isEmpty())
            event->accept();
    }
}

void TPropEdit::mousePressEvent(QMouseEvent *event)
{
    // A second press soon after the press that made this row current is a double click.
    if (event->button() == Qt::LeftButton && m_box->m_lastPress.isValid() &&
        m_box->m_lastPress.elapsed() <= QApplication::doubleClickInterval()) {
        // Invalidated so that a third press is not taken as a second double click.
        m_box->m_lastPress.invalidate();
        m_box->RunEditor();
        return;
    }
    // A press in the editor closes an open value list.
    m_box->m_button->CloseUp(false);
    QLineEdit::mousePressEvent(event);
}

void TPropEdit::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        m_box->RunEditor();
}

void TPropEdit::focusOutEvent(QFocusEvent *event)
{
    QLineEdit::focusOutEvent(event);
    // Leaving the inspector stores what was typed; moving within it or opening the value
    // list does not.
    const QWidget *next = QApplication::focusWidget();
    // A popup (the value list) takes the focus with PopupFocusReason; moving to the overlay or the
    // button keeps the focus inside the inspector.
    if (event->reason() != Qt::PopupFocusReason && !(next && m_box->isAncestorOf(next)))
        m_box->Commit(TPropExplBox::TCommit::IfModified);
}

// ---------------------------------------------------------------- TPropSelection

TPropSelection::TPropSelection(TPropExplBox *box) : QWidget(box->viewport()), m_box(box)
{
    setObjectName(QStringLiteral("Selection"));
    // Announced when the keyboard enters it: typing here finds a property by its name.
    setAccessibleName(QStringLiteral("Property name search"));
    // The name search gets the focus only from code: Tab from the editor or a focus request.
    setFocusPolicy(Qt::NoFocus);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Base);
    // Moves without a button reach the inspector too, which sets the cursor over the split.
    setMouseTracking(true);
    // Hidden until ShowCurrent puts it on a current row.
    hide();
}

// Command keys are ignored so the window's shortcuts run; the inspector's keys, Backspace and
// every key without Ctrl or Alt are accepted so that they arrive here as typing for the search.
bool TPropSelection::event(QEvent *event)
{
    if (event->type() == QEvent::ShortcutOverride) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (m_box->IsCommandKey(key)) {
            event->ignore();
            return true;
        }
        if (IsInspectorKey(key) || key->key() == Qt::Key_Backspace ||
            !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
            event->accept();
            return true;
        }
    }
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
            keyPressEvent(key);
            return true;
        }
    }
    // The tooltip is worked out by the inspector in viewport coordinates, so the current row under
    // the overlay gets the same tip for a cut name or value as the other rows.
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        const QPoint inViewport = mapTo(m_box->viewport(), help->pos());
        QHelpEvent forwarded(QEvent::ToolTip, inViewport, help->globalPos());
        return m_box->viewportEvent(&forwarded);
    }
    return QWidget::event(event);
}

void TPropSelection::keyPressEvent(QKeyEvent *event)
{
    m_box->EndSplitDrag(false);
    // Keys the search does not take go to QWidget, which passes them on to the parent.
    if (!m_box->SearchKey(event))
        QWidget::keyPressEvent(event);
}

// The overlay covers the current row, so it paints that row's name itself, up to and including the
// split pixel, and leaves the value area to the editor.
void TPropSelection::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const TPropItem *item = m_box->Item(m_box->CurrentIndex());
    if (item)
        m_box->m_delegate->PaintName(p, *item, QRect(0, 0, m_box->m_middle + 1, height()));
    if (hasFocus()) {
        const int level = item ? item->ItemLevel() : 0;
        // The caret stands after the typed prefix, indented with the level: a prefix 14 px wide at
        // level 1 gives x = 14 + 10 + 8 = 32.
        const int x = fontMetrics().horizontalAdvance(m_box->m_prefix) + kCaretLevelIndent * level +
                      kCaretLeft;
        p.fillRect(x, kCaretTop, 1, height() - 2 * kCaretTop, palette().color(QPalette::Text));
    }
    // The split line is drawn here as well, since the inspector's own paintEvent draws it under
    // the overlay.
    if (m_box->m_mouseMode == TPropExplBox::TMouseMode::Splitting)
        p.fillRect(m_box->m_dragPos, 0, 1, height(), palette().color(QPalette::Text));
}

void TPropSelection::focusInEvent(QFocusEvent *event)
{
    // Each entry into the search starts a new prefix; the description lets a screen reader
    // announce the current row's name and value.
    m_box->m_prefix.clear();
    const TPropItem *item = m_box->Item(m_box->CurrentIndex());
    setAccessibleDescription(item ? item->Name() + QStringLiteral(": ") + item->Value()
                                  : QString());
    QWidget::focusInEvent(event);
    update();
}

void TPropSelection::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    update();
}

// The overlay's mouse belongs to the rows: the inspector handles it in its own coordinates.
void TPropSelection::Forward(QMouseEvent *event, void (TPropExplBox::*handler)(QMouseEvent *))
{
    QMouseEvent mapped = Remapped(event, mapTo(m_box->viewport(), event->position()));
    (m_box->*handler)(&mapped);
}

void TPropSelection::mousePressEvent(QMouseEvent *event)
{
    Forward(event, &TPropExplBox::mousePressEvent);
}

void TPropSelection::mouseMoveEvent(QMouseEvent *event)
{
    Forward(event, &TPropExplBox::mouseMoveEvent);
}

void TPropSelection::mouseReleaseEvent(QMouseEvent *event)
{
    Forward(event, &TPropExplBox::mouseReleaseEvent);
}

void TPropSelection::mouseDoubleClickEvent(QMouseEvent *event)
{
    Forward(event, &TPropExplBox::mouseDoubleClickEvent);
}

// ---------------------------------------------------------------- TPropDelegate

namespace {

// The model hands out the row's TPropItem as a void pointer under ItemRole; an index of the filter
// passes the request on to the source.
const TPropItem *ItemOf(const QModelIndex &index)
{
    return static_cast<const TPropItem *>(index.data(TPropertyModel::ItemRole).value<void *>());
}

}  // namespace

TPropDelegate::TPropDelegate(TPropExplBox *box) : QStyledItemDelegate(box), m_box(box)
{
}

// Each cell has a line along its bottom; a value cell also has one along its left edge, which is
// the split.
void TPropDelegate::PaintGrid(QPainter &p, const QRect &rect, bool split) const
{
    p.setPen(m_box->palette().color(QPalette::Button).darker(110));
    p.drawLine(rect.left(), rect.bottom(), rect.right(), rect.bottom());
    if (split)
        p.drawLine(rect.left(), rect.top(), rect.left(), rect.bottom());
}

// Each level indents by the width of "+" plus 1; the marker sits 2 px into its level and the name
// 3 px after a "+" width: with "+" 7 px wide, level 2 puts the marker at left + 18 and the name at
// left + 26. The tooltip test in viewportEvent repeats these offsets.
void TPropDelegate::PaintName(QPainter &p, const TPropItem &item, const QRect &rect) const
{
    const QPalette &colours = m_box->palette();
    const QFontMetrics metrics = m_box->fontMetrics();
    const int plus = metrics.horizontalAdvance(QLatin1Char('+'));
    const int level = item.ItemLevel();
    p.save();
    p.setFont(m_box->font());
    p.fillRect(rect, colours.color(QPalette::Base));
    // The clip leaves out the last pixel so a long name never covers the split line.
    p.setClipRect(rect.adjusted(0, 0, -1, 0));
    p.setPen(colours.color(QPalette::Text));
    if (item.IsExpandable()) {
        p.drawText(QRect(rect.left() + (plus + 1) * level + 2, rect.top() + 1, plus + 2,
                         rect.height() - 1),
                   Qt::AlignLeft | Qt::AlignTop,
                   item.IsExpanded() ? QStringLiteral("-") : QStringLiteral("+"));
    }
    // Names of properties that cannot be edited are drawn bold.
    if (!item.Attributes().testFlag(ZaVAttr::Editable)) {
        QFont bold = p.font();
        bold.setBold(true);
        p.setFont(bold);
    }
    const int nameLeft = rect.left() + (plus + 1) * level + plus + 3;
    p.drawText(QRect(nameLeft, rect.top() + 1, rect.right() - nameLeft, rect.height() - 1),
               Qt::AlignLeft | Qt::AlignTop, item.Name());
    p.setClipping(false);
    PaintGrid(p, rect, false);
    p.restore();
}

// The text starts 3 px right of the split, the x where updateEditorGeometry puts the editor, so
// the current row's value does not jump between painted and edited.
void TPropDelegate::PaintValue(QPainter &p, const TPropItem &item, const QRect &rect) const
{
    const QPalette &colours = m_box->palette();
    p.save();
    p.fillRect(rect, colours.color(QPalette::Base));
    const QRect valueArea = rect.adjusted(1, 0, 0, 0);
    p.setClipRect(valueArea);
    p.setFont(ValueFont(item));
    // A value that cannot be read shows its error in the colour of links that were visited,
    // which every palette keeps apart from the text.
    p.setPen(colours.color(item.ValueFailed() ? QPalette::LinkVisited : QPalette::Text));
    p.drawText(valueArea.adjusted(2, 1, 0, 0), Qt::AlignLeft | Qt::AlignTop, item.Value());
    p.setClipping(false);
    PaintGrid(p, rect, true);
    p.restore();
}

// The one font for a value: painting, the editor and the tooltip width test all take it, so a
// pending change shows in italics everywhere.
QFont TPropDelegate::ValueFont(const TPropItem &item) const
{
    QFont font = m_box->font();
    if (item.IsPending())
        font.setItalic(true);
    return font;
}

// Column 0 gets the name, any other column the value; the option's state is not used, so the
// current row is marked by the overlay rather than by a highlight.
void TPropDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const
{
    const TPropItem *item = ItemOf(index);
    if (!item)
        return;
    if (index.column() == TPropertyModel::NameColumn)
        PaintName(*painter, *item, option.rect);
    else
        PaintValue(*painter, *item, option.rect);
}

// Every cell asks for the split's width and the inspector's row height, which Layout keeps up to
// date.
QSize TPropDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const
{
    return QSize(m_box->m_middle, m_box->RowHeight());
}

// Called once, by the constructor, to build the overlay; the view never opens editors itself,
// because its edit triggers are off. The overlay is a child of the inspector's viewport, the
// editor and the button children of the overlay.
QWidget *TPropDelegate::createEditor(QWidget *, const QStyleOptionViewItem &,
                                     const QModelIndex &) const
{
    auto *selection = new TPropSelection(m_box);
    new TPropEdit(m_box, selection);
    auto *button = new TListButton(selection);
    button->setObjectName(QStringLiteral("ListButton"));
    button->SetAutoWidth(true);
    button->SetDropAlign(TDropAlign::daRight);
    button->hide();
    return selection;
}

void TPropDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    const TPropItem *item = ItemOf(index);
    auto *edit = editor->findChild<TPropEdit *>();
    if (!item || !edit)
        return;
    // m_loaded keeps the text as loaded, for Escape to put back.
    m_box->m_loaded = item->Value();
    // A limit of zero or less means none; 32767 is QLineEdit's default maximum length.
    edit->setMaxLength(item->DisplayLimit() > 0 ? item->DisplayLimit() : 32767);
    edit->setFont(ValueFont(*item));
    edit->setText(m_box->m_loaded);
    edit->setReadOnly(!item->Attributes().testFlag(ZaVAttr::Editable));
    // A secret is never shown: the row shows "********", and what is typed over it is hidden.
    edit->setEchoMode(IsSecretSetting(item->Property()->Name()) ? QLineEdit::Password
                                                                : QLineEdit::Normal);
    // Cleared after setText, so loading does not count as typing; selecting all lets the first key
    // replace the value.
    edit->setModified(false);
    edit->selectAll();
}

void TPropDelegate::setModelData(QWidget *editor, QAbstractItemModel *,
                                 const QModelIndex &index) const
{
    const TPropItem *item = ItemOf(index);
    if (auto *edit = editor->findChild<TPropEdit *>(); item && edit)
        const_cast<TPropItem *>(item)->SetValue(edit->text());
}

// The overlay spans the whole row; the editor runs from 3 px right of the split to the button, and
// the button is a square one row high at the right end, placed even while hidden. Row 300 px wide,
// split at 120, rows 19 px, button shown: editor at x 123, width 300 - 120 - 4 - 19 = 157, button
// at x 281.
void TPropDelegate::updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                                         const QModelIndex &) const
{
    const QRect row = option.rect;
    const int middle = m_box->m_middle;
    const int height = m_box->RowHeight();
    editor->setGeometry(row.left(), row.top(), row.width(), height);
    auto *button = editor->findChild<TListButton *>();
    auto *edit = editor->findChild<TPropEdit *>();
    // The value list is at least as wide as the value column and at most as wide as the row.
    button->SetMinListWidth(row.width() - middle);
    button->SetMaxListWidth(row.width());
    const int buttonWidth = button->isHidden() ? 0 : height;
    edit->setGeometry(middle + 3, 1, std::max(0, row.width() - middle - 4 - buttonWidth),
                      height - 2);
    button->setGeometry(row.width() - height, 0, height, height);
}

// ---------------------------------------------------------------- TPropExplBox

TPropExplBox::TPropExplBox(QWidget *parent)
    : QTreeView(parent), m_model(new TPropertyModel(this)), m_filter(new TPropertyFilter(this)),
      m_delegate(new TPropDelegate(this)), m_arrowGlyph(InspectArrowGlyph()),
      m_dotsGlyph(InspectDotsGlyph())
{
    // Layout recomputes this from the font and lays the rows out again when it changes.
    m_rowHeight = fontMetrics().height() + 3;
    m_filter->setSourceModel(m_model);
    // The view sees the filtered rows; SourceRow and Item reach the model's rows from them.
    setModel(m_filter);
    setItemDelegate(m_delegate);
    // The rows are a flat list: nesting is drawn by PaintName from each item's level, so the tree
    // shows no header, no branches and no indentation.
    setHeaderHidden(true);
    setRootIsDecorated(false);
    setIndentation(0);
    setItemsExpandable(false);
    setExpandsOnDoubleClick(false);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    // The permanent overlay is the only editor.
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setTabKeyNavigation(false);
    setAutoScroll(false);
    setFocusPolicy(Qt::StrongFocus);
    // The name column is held at the split by Layout, and the value column takes the rest.
    header()->setStretchLastSection(true);
    header()->setMinimumSectionSize(0);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
    viewport()->setMouseTracking(true);
    m_selection = static_cast<TPropSelection *>(m_delegate->createEditor(viewport(), {}, {}));
    m_edit = m_selection->findChild<TPropEdit *>();
    m_button = m_selection->findChild<TListButton *>();
    connect(m_button, &TListButton::dropDown, this, &TPropExplBox::FillList);
    connect(m_button, &TListButton::accepted, this, &TPropExplBox::ListAccepted);
    connect(m_button, &TListButton::cancelled, this, &TPropExplBox::ListCancelled);
    // Pressing the button itself, rather than dropping the list, runs the property's own editor.
    connect(m_button, &TListButton::clicked, this, &TPropExplBox::RunEditor);
    // A press on the scroll bar closes the value list.
    connect(verticalScrollBar(), &QScrollBar::sliderPressed, this,
            [this] { m_button->CloseUp(false); });
    // A value set through the model (an accessibility client) is stored as if typed.
    m_model->ValueSetter = [this](int sourceRow, const QString &text) {
        // The setter is given a model row; a row the filter hides maps to an invalid index and the
        // value is refused.
        const QModelIndex row = m_filter->mapFromSource(m_model->index(sourceRow, 0));
        return row.isValid() && SetRowValue(row.row(), text);
    };
}

TPropExplBox::~TPropExplBox()
{
    // The overlay goes first, while its handlers still reach a whole inspector.
    m_edit->setModified(false);
    // Cleared and disconnected so that deleting the overlay, with the focus leaving the editor,
    // stores nothing and reaches no handler here; the model, a child of this object, outlives this
    // body.
    m_button->disconnect(this);
    m_model->ValueSetter = nullptr;
    delete m_selection;
}

// Rows and indices in the inspector count the filtered rows; SourceRow converts to the model's
// rows.
QModelIndex TPropExplBox::RowIndex(int row, int column) const
{
    return m_filter->index(row, column);
}

int TPropExplBox::SourceRow(int row) const
{
    const QModelIndex source = m_filter->mapToSource(RowIndex(row));
    // -1 for a row the filter does not have.
    return source.isValid() ? source.row() : -1;
}

int TPropExplBox::Count() const
{
    return m_filter->rowCount();
}

TPropItem *TPropExplBox::Item(int index) const
{
    // Null for -1 or any row past the end.
    return index >= 0 && index < Count() ? m_model->Item(SourceRow(index)) : nullptr;
}

int TPropExplBox::CurrentIndex() const
{
    // m_current is a persistent index into the filter: it becomes invalid, and this -1, when its
    // row is removed.
    return m_current.isValid() ? m_current.row() : -1;
}

TEProperty *TPropExplBox::CurrentProperty() const
{
    TPropItem *item = Item(CurrentIndex());
    return item ? item->Property() : nullptr;
}

void TPropExplBox::SetRowFilter(TPropertyFilter::TTest test)
{
    m_filter->SetTest(std::move(test));
}

void TPropExplBox::ShowProperties(TEProperties *list, bool raw)
{
    const QWidget *focus = QApplication::focusWidget();
    const bool hadFocus = focus && (focus == this || isAncestorOf(focus));
    // Sub-rows are skipped and the top-level rows compared in order with the list: rows A, A.x, B
    // against a list A, B match; a list A, B, C gives top 2 of 3 and a rebuild.
    bool same = list && list == m_shown;
    if (same) {
        // The same properties again (a value changed): reload in place, keeping the editor.
        int top = 0;
        for (int i = 0; i < m_model->Count(); ++i) {
            const TPropItem *row = m_model->Item(i);
            if (row->ItemLevel() != 0)
                continue;
            if (top >= list->Count() || list->Property(top) != row->Property()) {
                same = false;
                break;
            }
            ++top;
        }
        if (same && top == list->Count()) {
            // Text still being typed is kept rather than replaced by the stored value; during a
            // Commit the editor is left alone too.
            if (!m_busy && CurrentIndex() >= 0 && !m_edit->isModified())
                Load();
            m_model->ValuesChanged();
            m_selection->update();
            return;
        }
    }
    // The old rows' properties may be gone already (a cancel reloads them): only the name of
    // the current one is kept.
    const QString currentName = list && list == m_shown ? m_currentName : QString();
    // A rebuild drops every sub-row, so expanded properties come back collapsed.
    Clear();
    m_shown = list;
    if (!list)
        return;
    const int count = list->Count();
    for (int i = 0; i < count; ++i) {
        TEProperty *property = list->Property(i);
        // Resolve the editor now: resolving announces a change, which must not come while
        // painting.
        property->GetEditor();
        Add(property, raw);
    }
    int restored = -1;
    // Names are matched among the new rows; with duplicates the last one wins, as the loop does
    // not stop.
    for (int i = 0; !currentName.isEmpty() && i < Count(); ++i) {
        if (Item(i)->Property()->Name() == currentName)
            restored = i;
    }
    // A row is made current when the old one was found by name, or the inspector had the focus
    // (then the first row).
    if (restored >= 0 || (hadFocus && Count() > 0))
        SetCurrentIndex(std::max(restored, 0));
    if (hadFocus && CurrentIndex() >= 0)
        m_edit->setFocus(Qt::OtherFocusReason);
}

void TPropExplBox::Add(TEProperty *property, bool raw)
{
    // After Clear this appends top-level rows; after Toggle expands a row it inserts right below
    // that row, one level deeper, and each insert moves the position on.
    m_model->Insert(m_insertPos, std::make_unique<TPropItem>(property, raw, m_insertLevel));
    m_insertPos = std::min(m_insertPos + 1, m_model->Count());
    // An insert above the current row moves that row down, so the overlay is placed again.
    if (CurrentIndex() >= 0)
        Layout();
}

void TPropExplBox::Clear()
{
    // Updates are held off so the half-cleared rows are never painted.
    setUpdatesEnabled(false);
    m_button->CloseUp(false);
    // What the editor holds belongs to rows that are going away.
    m_edit->setModified(false);
    // Taken before the overlay is hidden, since hiding it moves the focus away.
    const bool hadFocus =
        m_selection->isAncestorOf(QApplication::focusWidget()) || m_selection->hasFocus();
    m_model->Clear();
    m_shown = nullptr;
    m_insertPos = 0;
    m_insertLevel = 0;
    m_current = QPersistentModelIndex();
    // The empty inspector keeps the focus, so that the rows added next get it back.
    if (hadFocus)
        setFocus(Qt::OtherFocusReason);
    m_selection->hide();
    m_prefix.clear();
    setUpdatesEnabled(true);
    viewport()->update();
}

int TPropExplBox::FindByName(const QString &name) const
{
    for (int i = 0; i < Count(); ++i) {
        // Compares display names case-insensitively over the filtered rows and returns the first
        // match, or -1.
        if (Item(i)->Name().compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

int TPropExplBox::FirstVisible() const
{
    // With ScrollPerItem the scroll bar counts rows, so its value is the first row shown.
    return verticalScrollBar()->value();
}

int TPropExplBox::VisibleRows() const
{
    // Whole rows only: a viewport 200 px high with rows 19 px high holds 10.
    return m_rowHeight > 0 ? viewport()->height() / m_rowHeight : 0;
}

int TPropExplBox::PageRows() const
{
    // A page moves one row fewer than are shown, and at least one: 10 visible rows give 9.
    return std::max(1, VisibleRows() - 1);
}

void TPropExplBox::SetCurrentIndex(int index)
{
    if (Count() == 0)
        return;
    index = std::clamp(index, 0, Count() - 1);
    // Choosing the current row again only reloads its value.
    if (index == CurrentIndex()) {
        Load();
        return;
    }
    m_button->CloseUp(false);
    m_current = RowIndex(index);
    // The name is what ShowProperties looks for when it rebuilds the rows.
    m_currentName = CurrentProperty()->Name();
    // The view's current row and selection follow, for its accessibility.
    SelectCurrent();
    scrollTo(m_current, QAbstractItemView::EnsureVisible);
    // After scrollTo, so Layout places the overlay at the row's new position.
    ShowCurrent();
    // Emptied and filled again while it had the focus (a value changed): typing goes on.
    if (hasFocus())
        m_edit->setFocus(Qt::OtherFocusReason);
    // Emitted after the overlay shows the new row.
    emit currentPropertyChanged(CurrentProperty());
}

void TPropExplBox::ShowCurrent()
{
    TPropItem *item = Item(CurrentIndex());
    const TPropEditor editor = item->EditorType();
    // The button's visibility is set before Layout, which gives the editor the button's width only
    // while it is shown.
    m_button->setVisible(editor != TPropEditor::peNone);
    if (editor != TPropEditor::peNone) {
        const QPixmap &glyph = editor == TPropEditor::peValues ? m_arrowGlyph : m_dotsGlyph;
        // Glyphs are compared by cache key, so the same pixmap is not set again.
        if (m_button->Glyph().cacheKey() != glyph.cacheKey())
            m_button->SetGlyph(glyph);
        if (m_button->Sorted() != item->Attributes().testFlag(ZaVAttr::SortList))
            m_button->SetSorted(!m_button->Sorted());
    }
    m_edit->setAccessibleName(item->Name());
    Layout();
    Load();
    m_selection->show();
    m_selection->update();
}

void TPropExplBox::Load()
{
    if (CurrentIndex() < 0)
        return;
    m_busy = true;
    // m_busy stays set while setEditorData fills the editor, so textChanged stores nothing.
    const auto done = qScopeGuard([this] { m_busy = false; });
    m_delegate->setEditorData(m_selection, m_current);
}

void TPropExplBox::Layout()
{
    const int rowHeight = fontMetrics().height() + 3;
    if (rowHeight != m_rowHeight) {
        m_rowHeight = rowHeight;
        // The delegate's size hint reads m_rowHeight, so the rows are laid out again with it.
        doItemsLayout();
    }
    if (header()->sectionSize(TPropertyModel::NameColumn) != m_middle)
        setColumnWidth(TPropertyModel::NameColumn, m_middle);
    if (CurrentIndex() < 0)
        return;
    // Pending layout is run first, so visualRect gives the current row's true top.
    executeDelayedItemsLayout();
    QStyleOptionViewItem option;
    const QRect name = visualRect(m_current);
    option.rect = QRect(0, name.top(), viewport()->width(), m_rowHeight);
    m_delegate->updateEditorGeometry(m_selection, option, m_current);
}

void TPropExplBox::SetMiddle(int x)
{
    m_middle = x;
    m_wantedMiddle = x;
    // m_wantedMiddle keeps the asked-for split, and resizeEvent clamps it afresh; 0 asks for half
    // the width. Viewport 300 px, rows 19 px: 0 gives 150, 280 gives 243. Before the inspector is
    // shown the value is kept unclamped.
    if (isVisible() && viewport()->width() > 0)
        m_middle = ClampMiddle(m_middle == 0 ? viewport()->width() / 2 : m_middle);
    Layout();
    viewport()->update();
    m_selection->update();
}

int TPropExplBox::ClampMiddle(int x) const
{
    // Room for 2 rows' height of names and 3 of values: 300 px wide with rows 19 px allows 38 to
    // 243. When the viewport is narrower than that, low wins: 80 px wide gives 38.
    const int low = kMinNameRows * m_rowHeight;
    const int high = viewport()->width() - kMinValueRows * m_rowHeight;
    return std::max(low, std::min(x, high));
}

bool TPropExplBox::Commit(TCommit which)
{
    // With no current row, or nothing typed under IfModified, there is nothing to store and the
    // caller may go on.
    if (CurrentIndex() < 0 || (which == TCommit::IfModified && !m_edit->isModified()))
        return true;
    // Cleared before storing, so a second Commit reached while this one runs finds nothing to
    // store.
    m_edit->setModified(false);
    try {
        m_busy = true;
        const auto done = qScopeGuard([this] { m_busy = false; });
        // The row may be gone when this returns (the shown list reloads on the change).
        m_delegate->setModelData(m_selection, m_filter, m_current);
    } catch (...) {
        // A refused value is reported, the editor shows the stored value again, and false keeps
        // the caller (a row move, a click, a shortcut) from going on.
        HandleException(std::current_exception());
        Load();
        return false;
    }
    m_model->ValuesChanged();
    return true;
}

bool TPropExplBox::SetRowValue(int index, const QString &text)
{
    // What was typed on the current row is stored first; if that is refused, the new value is not
    // set.
    if (!Item(index) || !Commit(TCommit::IfModified))
        return false;
    SetCurrentIndex(index);
    PutText(text);
    const bool stored = Commit(TCommit::Always);
    // As after Enter: the editor shows the stored value, or puts it back after a refusal.
    Load();
    return stored;
}

void TPropExplBox::PutText(const QString &text)
{
    {
        // Scoped so that m_busy is false again before the flag is set below.
        m_busy = true;
        const auto done = qScopeGuard([this] { m_busy = false; });
        m_edit->setText(text);
    }
    // Marked as typed, so Commit under IfModified will store it.
    m_edit->setModified(true);
}

void TPropExplBox::selectionChanged(const QItemSelection &selected,
                                    const QItemSelection &deselected)
{
    QTreeView::selectionChanged(selected, deselected);
    // A row selected from outside (an accessibility client) becomes the current row, once
    // what was typed on the old one is stored.
    if (m_selecting || selected.isEmpty())
        return;
    const int row = selected.indexes().constFirst().row();
    // When the row is the current one, or the typed value is refused, the selection is put back on
    // the current row.
    if (row != CurrentIndex() && Commit(TCommit::IfModified))
        SetCurrentIndex(row);
    else if (CurrentIndex() >= 0)
        SelectCurrent();
}

void TPropExplBox::SelectCurrent()
{
    m_selecting = true;
    const auto done = qScopeGuard([this] { m_selecting = false; });
    // Setting the selection model's current index keeps the view's current row and selection on
    // m_current.
    selectionModel()->setCurrentIndex(m_current, QItemSelectionModel::ClearAndSelect |
                                                     QItemSelectionModel::Rows);
}

void TPropExplBox::RunEditor()
{
    TEProperty *property = CurrentProperty();
    if (!property)
        return;
    try {
        // Edit may raise; either way the editor reloads and the rows repaint, since the value may
        // have changed.
        property->Edit();
    } catch (...) {
        HandleException(std::current_exception());
    }
    Load();
    m_model->ValuesChanged();
    m_selection->update();
}

void TPropExplBox::FillList(bool *canDrop)
{
    m_button->ClearItems();
    if (TEProperty *property = CurrentProperty()) {
        try {
            // The list is filled from the property's values, in the order GetValues gives them.
            property->GetValues([this](const QString &text) { m_button->AddItem(text); });
        } catch (...) {
            HandleException(std::current_exception());
        }
    }
    const QStringList items = m_button->Items();
    // The current text is preselected when it is in the list; otherwise the index is -1.
    m_button->SetItemIndex(items.indexOf(m_edit->text()));
    // An empty list does not drop down.
    if (items.isEmpty())
        *canDrop = false;
}

void TPropExplBox::ListAccepted()
{
    const QStringList items = m_button->Items();
    const int index = m_button->ItemIndex();
    // An accepted list with no valid choice stores nothing.
    if (index >= 0 && index < items.size()) {
        PutText(items[index]);
        Commit(TCommit::Always);
    }
    Load();
    m_edit->setFocus(Qt::OtherFocusReason);
}

void TPropExplBox::ListCancelled()
{
    Load();
    m_edit->setFocus(Qt::OtherFocusReason);
}

bool TPropExplBox::IsCommandKey(const QKeyEvent *event) const
{
    // A bound sequence of more than one key never equals the single combination pressed.
    const QKeySequence pressed(event->keyCombination());
    return std::any_of(m_commandKeys.begin(), m_commandKeys.end(),
                       [&](const QKeySequence &key) { return key == pressed; });
}

bool TPropExplBox::NavigationKey(QKeyEvent *event)
{
    int delta = 0;
    switch (event->key()) {
    case Qt::Key_Up:
        delta = -1;
        break;
    case Qt::Key_Down:
        delta = 1;
        break;
    case Qt::Key_PageUp:
        delta = -PageRows();
        break;
    case Qt::Key_PageDown:
        delta = PageRows();
        break;
    default:
        return false;
    }
    // A navigation key is taken even when the typed value is refused; the row then stays. With 7
    // rows, row 3 and a page of 9, PageDown lands on row 6.
    if (Commit(TCommit::IfModified))
        SetCurrentIndex(std::clamp(CurrentIndex() + delta, 0, Count() - 1));
    return true;
}

void TPropExplBox::FocusAfterBox()
{
    // Walks the focus chain from the inspector, skipping its own children and widgets that are
    // hidden, disabled or not reachable by Tab; if the walk comes back round to the inspector, the
    // focus stays where it is.
    for (QWidget *w = nextInFocusChain(); w && w != this; w = w->nextInFocusChain()) {
        if (isAncestorOf(w) || !w->isVisible() || !w->isEnabled() ||
            !(w->focusPolicy() & Qt::TabFocus))
            continue;
        w->setFocus(Qt::TabFocusReason);
        return;
    }
}

int TPropExplBox::GroupStart(int index) const
{
    // Walks back while the row above is at this level or deeper: levels 0, 1, 2, 1 at row 3 go
    // back to row 1, the first sibling.
    const int level = Item(index)->ItemLevel();
    int start = index;
    while (start > 0 && Item(start - 1)->ItemLevel() >= level)
        --start;
    return start;
}

bool TPropExplBox::Search(const QString &prefix)
{
    const int current = CurrentIndex();
    if (current < 0)
        return false;
    const int level = Item(current)->ItemLevel();
    // Searches the current row's group from its first sibling; rows deeper than the level are
    // passed over, and the scan stops at the first shallower row.
    for (int i = GroupStart(current); i < Count() && Item(i)->ItemLevel() >= level; ++i) {
        const QString name = Item(i)->Name();
        if (Item(i)->ItemLevel() == level && name.startsWith(prefix, Qt::CaseInsensitive)) {
            SetCurrentIndex(i);
            // The prefix takes the found name's own letters, so the caret measures what is drawn;
            // on no match the prefix is left as it was.
            m_prefix = name.left(prefix.size());
            return true;
        }
    }
    return false;
}

void TPropExplBox::GroupUp(bool escape)
{
    if (CurrentIndex() < 0)
        return;
    const int start = GroupStart(CurrentIndex());
    // The row before the group's first row is its parent: it becomes current and is collapsed.
    if (start > 0) {
        SetCurrentIndex(start - 1);
        if (Item(start - 1)->IsExpanded())
            Toggle(start - 1);
    } else if (escape) {
        m_edit->setFocus(Qt::OtherFocusReason);
    } else {
        SetCurrentIndex(0);
    }
}

bool TPropExplBox::SearchKey(QKeyEvent *event)
{
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    const int key = event->key();
    // Ctrl+Enter runs the property's editor, with the focus moved to the value editor first.
    if (IsEnter(key) && ctrl) {
        m_edit->setFocus(Qt::OtherFocusReason);
        RunEditor();
    } else if ((key == Qt::Key_Tab || key == Qt::Key_Backtab) && ctrl) {
        FocusAfterBox();
    } else if (IsEnter(key) || key == Qt::Key_Tab || key == Qt::Key_Backtab) {
        m_edit->setFocus(Qt::TabFocusReason);
    } else if (IsNavigation(key)) {
        NavigationKey(event);
        // A moved row starts a new search.
        m_prefix.clear();
    } else if (key == Qt::Key_Backspace) {
        if (m_prefix.isEmpty()) {
            // Backspace on an empty prefix moves up to the parent; otherwise it shortens the
            // prefix and searches again.
            GroupUp(false);
        } else {
            m_prefix.chop(1);
            Search(m_prefix);
        }
    } else if (key == Qt::Key_Escape) {
        if (m_prefix.isEmpty())
            GroupUp(true);
        else
            m_prefix.clear();
    } else if (event->text() == QStringLiteral(".")) {
        const int current = CurrentIndex();
        if (TPropItem *item = Item(current); item && item->IsExpandable() && !item->IsExpanded())
            Toggle(current);
        if (TPropItem *next = Item(current + 1);
            next && next->ItemLevel() > Item(current)->ItemLevel()) {
            SetCurrentIndex(current + 1);
            m_prefix.clear();
        }
    } else if (event->text().size() == 1 &&
               (event->text()[0].isLetterOrNumber() || event->text()[0] == u'_')) {
        Search(m_prefix + event->text());
    } else if (event->text().isEmpty() || ctrl) {
        return false;
    }
    m_selection->update();
    return true;
}

void TPropExplBox::Toggle(int index)
{
    TPropItem *item = Item(index);
    if (!item || !item->IsExpandable())
        return;
    const int source = SourceRow(index);
    if (item->IsExpanded()) {
        // Every row after it that is deeper than it is one of its descendants; the first row at
        // its level or above ends the range.
        int end = source + 1;
        while (end < m_model->Count() && m_model->Item(end)->ItemLevel() > item->ItemLevel())
            ++end;
        // A current row among those removed leaves the current index invalid.
        m_model->Remove(source + 1, end);
        item->SetExpanded(false);
        if (CurrentIndex() < 0)
            SetCurrentIndex(index);
    } else {
        // Rows added after the expanding signal go below this row, one level deeper; m_insertPos
        // is a model row, and both stay as set until Clear or the next Toggle.
        m_insertPos = source + 1;
        m_insertLevel = item->ItemLevel() + 1;
        item->SetExpanded(true);
        emit expanding(item->Property());
    }
    m_model->ValuesChanged();
    Layout();
}

void TPropExplBox::EndSplitDrag(bool apply)
{
    if (m_mouseMode != TMouseMode::Splitting)
        return;
    m_mouseMode = TMouseMode::None;
    // A drag ended by a key (apply false) puts nothing back, since m_middle has not moved.
    if (apply && m_dragPos != m_middle) {
        m_middle = m_dragPos;
        m_wantedMiddle = m_middle;
        Layout();
        emit middleChanged(m_middle);
    }
    viewport()->update();
    m_selection->update();
}

int TPropExplBox::RowAt(int y) const
{
    if (y < 0)
        return -1;
    // Every column shares the row, so x = 0 finds it; below the last row there is none.
    const QModelIndex at = indexAt(QPoint(0, y));
    return at.isValid() ? at.row() : -1;
}

void TPropExplBox::keyPressEvent(QKeyEvent *event)
{
    // The rows take no keys of their own: the editor and the name search have them.
    event->ignore();
}

void TPropExplBox::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_button->CloseUp(false);
    // What was typed is stored first; a refusal leaves the row and the split as they are.
    if (!Commit(TCommit::IfModified))
        return;
    const QPoint pos = event->position().toPoint();
    if (std::abs(pos.x() - m_middle) <= kSplitGrip) {
        m_mouseMode = TMouseMode::Splitting;
        // The offset keeps the grabbed point under the mouse: a press at middle + 2 and a move to
        // x 200 put the line at ClampMiddle(198).
        m_dragOffset = pos.x() - m_middle;
        m_dragPos = m_middle;
        viewport()->update();
        m_selection->update();
        return;
    }
    const int row = RowAt(pos.y());
    if (row < 0)
        return;
    SetCurrentIndex(row);
    m_edit->setFocus(Qt::MouseFocusReason);
    // Starts the timer TPropEdit uses to see the next press on this row as a double click.
    m_lastPress.start();
    m_mouseMode = TMouseMode::Tracking;
}

void TPropExplBox::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    if (m_mouseMode == TMouseMode::Splitting) {
        m_dragPos = ClampMiddle(pos.x() - m_dragOffset);
        viewport()->update();
        m_selection->update();
    } else if (m_mouseMode == TMouseMode::Tracking && (event->buttons() & Qt::LeftButton) &&
               Count() > 0) {
        // Dragging above the viewport asks for the row before the first shown, which scrollTo then
        // brings in; below it, the last row shown; over the empty space under the rows, the last
        // row.
        const int lastVisible = std::min(Count(), FirstVisible() + std::max(1, VisibleRows())) - 1;
        int row = 0;
        if (pos.y() < 0)
            row = FirstVisible() - 1;
        else if (pos.y() >= viewport()->height())
            row = lastVisible;
        else
            row = RowAt(pos.y()) < 0 ? Count() - 1 : RowAt(pos.y());
        if (row != CurrentIndex() && Commit(TCommit::IfModified))
            SetCurrentIndex(row);
    }
    // The split cursor shows while dragging, or within the grip of the split.
    const bool onSplit =
        m_mouseMode == TMouseMode::Splitting || std::abs(pos.x() - m_middle) <= kSplitGrip;
    const Qt::CursorShape shape = onSplit ? Qt::SplitHCursor : Qt::ArrowCursor;
    viewport()->setCursor(shape);
    m_selection->setCursor(shape);
}

void TPropExplBox::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // Releasing ends a split drag and moves the split there; any tracking of rows also ends.
    if (m_mouseMode == TMouseMode::Splitting)
        EndSplitDrag(true);
    m_mouseMode = TMouseMode::None;
}

void TPropExplBox::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const int row = RowAt(event->position().toPoint().y());
    // A double click on the split toggles nothing.
    if (row >= 0 && std::abs(event->position().toPoint().x() - m_middle) > kSplitGrip)
        Toggle(row);
}

void TPropExplBox::scrollContentsBy(int dx, int dy)
{
    QTreeView::scrollContentsBy(dx, dy);
    // The overlay is placed again at the current row's new position.
    Layout();
}

bool TPropExplBox::viewportEvent(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        // A name or value cut by the split or the edge shows in full.
        auto *help = static_cast<QHelpEvent *>(event);
        // The row's name or value gets a tip when it does not fit; the offsets are those PaintName
        // and PaintValue use, bold for names that cannot be edited.
        const TPropItem *item = Item(RowAt(help->pos().y()));
        if (!item) {
            QToolTip::hideText();
            return true;
        }
        const QFontMetrics metrics = fontMetrics();
        const int plus = metrics.horizontalAdvance(QLatin1Char('+'));
        QString tip;
        if (help->pos().x() < m_middle) {
            const QString name = item->Name();
            QFont bold = font();
            bold.setBold(true);
            const QFontMetrics nameMetrics =
                item->Attributes().testFlag(ZaVAttr::Editable) ? metrics : QFontMetrics(bold);
            if ((plus + 1) * item->ItemLevel() + plus + 3 + nameMetrics.horizontalAdvance(name) >
                m_middle)
                tip = name;
        } else {
            const QString value = item->Value();
            const QFontMetrics valueMetrics(m_delegate->ValueFont(*item));
            // The value starts at the split plus 3 and is measured in its own font, against the
            // viewport's right edge.
            if (m_middle + 3 + valueMetrics.horizontalAdvance(value) > viewport()->width())
                tip = value;
        }
        if (tip.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), tip, this);
        return true;
    }
    return QTreeView::viewportEvent(event);
}

void TPropExplBox::resizeEvent(QResizeEvent *event)
{
    QTreeView::resizeEvent(event);
    // An empty viewport is skipped, so the split is not clamped against a width of 0.
    if (viewport()->width() <= 0 || viewport()->height() <= 0)
        return;
    // The split is worked out from the asked-for value each time, so shrinking and growing back
    // returns it where it was.
    m_middle = ClampMiddle(m_wantedMiddle == 0 ? viewport()->width() / 2 : m_wantedMiddle);
    Layout();
    viewport()->update();
}

void TPropExplBox::changeEvent(QEvent *event)
{
    QTreeView::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        // The overlay and its children take the inspector's font; Layout recomputes the row height
        // from it.
        m_selection->setFont(font());
        m_edit->setFont(font());
        m_button->setFont(font());
        Layout();
        viewport()->update();
    }
}

void TPropExplBox::focusInEvent(QFocusEvent *event)
{
    QTreeView::focusInEvent(event);
    // Tabbing into the inspector lands in the editor, with the first row made current if none was.
    if (CurrentIndex() < 0 && Count() > 0)
        SetCurrentIndex(0);
    if (CurrentIndex() >= 0)
        m_edit->setFocus(event->reason());
}

void TPropExplBox::paintEvent(QPaintEvent *event)
{
    QTreeView::paintEvent(event);
    // The split line shows while dragging; the overlay draws its own part of it.
    if (m_mouseMode == TMouseMode::Splitting) {
        QPainter p(viewport());
        p.fillRect(m_dragPos, 0, 1, viewport()->height(), palette().color(QPalette::Text));
    }
}
