/*
 * Implements a small square button that drops down a frameless pop-up list. The button paints a
 * bevel with an arrow glyph. A left press calls DropDown, which sizes the list from its row count
 * and font, places it below or above the button on its screen, and shows it with focus. From then
 * on the pop-up handles the mouse: it selects the item under the pointer, keeps the button's
 * sunken look in step while the opening press is dragged outside, and ends in CloseUp with accept
 * or cancel. CloseUp raises m_closing around the hide, so the list's hideEvent can tell its own
 * hide from one started elsewhere, which it reports as a cancel.
 */
#include "ui/listbutton.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPolygon>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOption>

namespace {

// Side in pixels of the square button, set once in the constructor.
constexpr int kButtonSize = 17;
// Most rows shown at once; a longer list scrolls, and ComputeListWidth then adds a scroll bar's
// extent to its width.
constexpr int kMaxRows = 8;
// Pixels added to each item's text width when AutoWidth sizes the list.
constexpr int kAutoWidthMargin = 5;

}  // namespace

// ---------------------------------------------------------------- TPopupListBox

TPopupListBox::TPopupListBox(TListButton *button) : QListWidget(nullptr), m_button(button)
{
    // A top-level pop-up window with no parent widget, which is why TListButton's destructor
    // deletes it explicitly.
    setWindowFlags(Qt::Popup | Qt::FramelessWindowHint);
    // A press outside closes the list and is not passed on: a press on the button that
    // closes the list must not open it again.
    setAttribute(Qt::WA_NoMouseReplay);
    setFrameStyle(QFrame::Box | QFrame::Plain);
    setLineWidth(1);
    // Move events arrive even with no button held, so the item under the pointer is selected as
    // the pointer moves.
    setMouseTracking(true);
    // Every row gets the same font-height size hint in AddItem, so the view need not measure each
    // row.
    setUniformItemSizes(true);
    // Width comes from ComputeListWidth or ListWidth, so no horizontal bar is needed; DropDown
    // sets the vertical bar each time the list opens.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setObjectName(QStringLiteral("PopupListBox"));
}

void TPopupListBox::keyPressEvent(QKeyEvent *event)
{
    // Return and Enter accept the current item and Esc cancels; every other key goes to
    // QListWidget for its usual navigation.
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        m_button->CloseUp(true);
        return;
    case Qt::Key_Escape:
        m_button->CloseUp(false);
        return;
    default:
        QListWidget::keyPressEvent(event);
    }
}

// Mouse positions are taken on the screen: the events come to the list's frame (a press or
// release outside it) as well as to its viewport.
bool TPopupListBox::event(QEvent *event)
{
    // The three mouse event types go straight to the handlers and are reported as handled, so
    // QListWidget::event never processes them and the selection changes only through SelectAt.
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        mousePressEvent(static_cast<QMouseEvent *>(event));
        return true;
    case QEvent::MouseMove:
        mouseMoveEvent(static_cast<QMouseEvent *>(event));
        return true;
    case QEvent::MouseButtonRelease:
        mouseReleaseEvent(static_cast<QMouseEvent *>(event));
        return true;
    default:
        return QListWidget::event(event);
    }
}

bool TPopupListBox::ContainsGlobal(const QPoint &global) const
{
    // Tests against the whole frame in screen coordinates, so a press on the border counts as
    // inside; for example, a list at (100,200) sized 120x50 contains (219,249) but not (220,249).
    return QRect(mapToGlobal(QPoint(0, 0)), size()).contains(global);
}

void TPopupListBox::SelectAt(const QPoint &global)
{
    // Only an item under the point becomes current; a point on the frame or below the last row
    // leaves the current item as it is.
    if (QListWidgetItem *hit = itemAt(viewport()->mapFromGlobal(global)))
        setCurrentItem(hit);
}

void TPopupListBox::mousePressEvent(QMouseEvent *event)
{
    // Any press starts a new gesture, so the opening-press state ends here; a press outside the
    // frame cancels, and one inside only selects, leaving acceptance to the release.
    m_openingPress = false;
    const QPoint global = event->globalPosition().toPoint();
    if (!ContainsGlobal(global)) {
        m_button->CloseUp(false);
        return;
    }
    SelectAt(global);
}

void TPopupListBox::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint global = event->globalPosition().toPoint();
    // Inside the list the pointer drives the selection; outside it, and only while the opening
    // press is still held, the button looks sunken exactly while the pointer is over it.
    if (ContainsGlobal(global))
        SelectAt(global);
    else if (m_openingPress)
        m_button->SetPressed(m_button->rect().contains(m_button->mapFromGlobal(global)));
}

void TPopupListBox::mouseReleaseEvent(QMouseEvent *event)
{
    // Only the left button ends a gesture.
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint global = event->globalPosition().toPoint();
    // Read and cleared in one step, so the opening flag affects a single release only; a release
    // inside accepts, and any release not covered below cancels.
    const bool opening = std::exchange(m_openingPress, false);
    if (ContainsGlobal(global)) {
        m_button->CloseUp(true);
        return;
    }
    // The release of the click that opened the list leaves it open.
    if (opening && m_button->rect().contains(m_button->mapFromGlobal(global))) {
        m_button->SetPressed(false);
        return;
    }
    m_button->CloseUp(false);
}

void TPopupListBox::hideEvent(QHideEvent *event)
{
    QListWidget::hideEvent(event);
    m_openingPress = false;
    // A hide that CloseUp did not start still lifts the button and emits cancelled, so the
    // button's listeners learn of the close.
    if (!m_button->m_closing) {
        m_button->SetPressed(false);
        emit m_button->cancelled();
    }
}

// ---------------------------------------------------------------- TListButton

TListButton::TListButton(QWidget *parent)
    : QWidget(parent), m_list(new TPopupListBox(this)), m_glyph(DefaultGlyph())
{
    resize(kButtonSize, kButtonSize);
    // Clicks do not move keyboard focus to the button.
    setFocusPolicy(Qt::NoFocus);
    setAutoFillBackground(false);
    // Sorting starts on (m_sorted's default), so items added later are kept in order by the list
    // widget.
    m_list->setSortingEnabled(m_sorted);
}

TListButton::~TListButton()
{
    // The list has no parent widget, so it is not deleted with the button.
    delete m_list;
}

QPixmap TListButton::DefaultGlyph()
{
    // Draws a 7x4 downward triangle in the palette's button-text colour on a transparent pixmap;
    // changeEvent redraws it after palette or style changes while no custom glyph is set.
    QPixmap glyph(7, 4);
    glyph.fill(Qt::transparent);
    QPainter p(&glyph);
    p.setPen(Qt::NoPen);
    p.setBrush(QApplication::palette().color(QPalette::ButtonText));
    p.drawPolygon(QPolygon({QPoint(0, 0), QPoint(7, 0), QPoint(3, 4)}));
    return glyph;
}

void TListButton::SetGlyph(const QPixmap &glyph)
{
    m_glyph = glyph;
    // A glyph set here is kept across palette and style changes.
    m_defaultGlyph = false;
    update();
}

QStringList TListButton::Items() const
{
    QStringList items;
    for (int i = 0; i < m_list->count(); ++i)
        items << m_list->item(i)->text();
    return items;
}

void TListButton::SetItems(const QStringList &items)
{
    ClearItems();
    for (const QString &text : items)
        AddItem(text);
}

void TListButton::AddItem(const QString &text)
{
    auto *item = new QListWidgetItem(text);
    // Each row's height is fixed to the button's font height, the same height DropDown uses to
    // size the list; width -1 leaves the width to the view.
    item->setSizeHint(QSize(-1, fontMetrics().height()));
    m_list->addItem(item);
}

void TListButton::ClearItems()
{
    m_list->clear();
}

int TListButton::ItemIndex() const
{
    return m_list->currentRow();
}

void TListButton::SetItemIndex(int index)
{
    // Any index out of range, -1 included, leaves no current row and no selection; CloseUp then
    // reports a cancel even on Enter, because accepting needs a selected item.
    if (index < 0 || index >= m_list->count()) {
        m_list->setCurrentRow(-1);
        m_list->clearSelection();
        return;
    }
    m_list->setCurrentRow(index);
}

void TListButton::SetListWidth(int width)
{
    m_listWidth = width;
    // A fixed width turns AutoWidth off, so ComputeListWidth returns this value unchanged.
    m_autoWidth = false;
}

void TListButton::SetSorted(bool sorted)
{
    m_sorted = sorted;
    // Turning sorting on reorders the existing items now; turning it off leaves them in their
    // present order.
    m_list->setSortingEnabled(sorted);
    if (sorted)
        m_list->sortItems();
}

bool TListButton::ListShown() const
{
    return m_list->isVisible();
}

int TListButton::ComputeListWidth() const
{
    // With AutoWidth, the width is the widest item text plus the margin, each capped at
    // MaxListWidth when that is positive, and never below MinListWidth. Example: items 60 and 95
    // pixels wide, 10 rows and a 16-pixel scroll bar give a margin of 21 and a width of 116; with
    // MaxListWidth 100 the width is 100.
    if (!m_autoWidth)
        return m_listWidth;
    int margin = kAutoWidthMargin;
    if (m_list->count() > kMaxRows)
        margin += style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    int width = m_minListWidth;
    const QFontMetrics metrics = fontMetrics();
    for (int i = 0; i < m_list->count(); ++i) {
        int itemWidth = metrics.horizontalAdvance(m_list->item(i)->text()) + margin;
        if (m_maxListWidth > 0)
            itemWidth = std::min(itemWidth, m_maxListWidth);
        width = std::max(width, itemWidth);
    }
    return width;
}

void TListButton::DropDown()
{
    if (ListShown())
        return;
    bool canDrop = true;
    // The handler may refuse or change the items; the row count and width are read only after the
    // emit.
    emit dropDown(&canDrop);
    if (!canDrop)
        return;
    // At least one row tall even when empty, and at most kMaxRows: 12 items give 8 rows.
    const int rows = std::clamp(m_list->count(), 1, kMaxRows);
    const int width = ComputeListWidth();
    // The computed width is stored, so ListWidth reports the width last shown.
    if (m_autoWidth)
        m_listWidth = width;
    // Rows times font height plus the frame on both sides: 8 rows of 15 pixels with a 1-pixel
    // frame give 122.
    const int height = rows * fontMetrics().height() + 2 * m_list->frameWidth();
    const QPoint topLeft = mapToGlobal(QPoint(0, 0));
    // The list's top overlaps the button's bottom row by one pixel.
    int top = topLeft.y() + this->height() - 1;
    const QScreen *shownOn = screen();
    // With no screen, a very large area is assumed, so the list drops below the button.
    const QRect available = shownOn ? shownOn->geometry() : QRect(0, 0, 1 << 20, 1 << 20);
    // A list that would pass the screen's bottom opens upward instead, its bottom row lying on the
    // button's top row.
    if (top + height > available.bottom() + 1)
        top = topLeft.y() - height + 1;
    int left = topLeft.x();
    // Right alignment lines up the list's right edge with the button's: a 120-wide list over a
    // 17-wide button moves 103 pixels left.
    if (m_dropAlign == TDropAlign::daRight)
        left -= width - this->width();
    // The list takes the button's font, so its rows match the font height used in the sizing
    // above.
    m_list->setFont(font());
    // The bar is forced on exactly when rows are hidden, the same case in which ComputeListWidth
    // added its extent.
    m_list->setVerticalScrollBarPolicy(m_list->count() > kMaxRows ? Qt::ScrollBarAlwaysOn
                                                                  : Qt::ScrollBarAlwaysOff);
    m_list->setGeometry(left, top, width, height);
    m_list->show();
    // Scrolled after show, when the viewport has its final size.
    if (QListWidgetItem *current = m_list->currentItem())
        m_list->scrollToItem(current, QAbstractItemView::PositionAtCenter);
    m_list->setFocus(Qt::PopupFocusReason);
}

void TListButton::CloseUp(bool accept)
{
    if (!ListShown())
        return;
    // m_closing is raised only around the hide, so hideEvent skips its own cancel and exactly one
    // of accepted or cancelled is emitted below.
    m_closing = true;
    m_list->hide();
    m_closing = false;
    // Clearing tracking means a later release on the button emits no clicked.
    m_tracking = false;
    SetPressed(false);
    // Accepting needs a current item that is also selected; Enter with nothing chosen counts as a
    // cancel.
    if (accept && m_list->currentItem() && m_list->currentItem()->isSelected())
        emit accepted();
    else
        emit cancelled();
}

void TListButton::SetPressed(bool pressed)
{
    // Repaints only when the state actually changes.
    if (m_pressed == pressed)
        return;
    m_pressed = pressed;
    update();
}

void TListButton::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // A press while the list is shown closes it as a cancel. Otherwise the list drops down; if it
    // opens, the list handles the rest of the gesture, and if the dropDown handler refused, the
    // button tracks the press itself like a push button.
    if (ListShown()) {
        CloseUp(false);
        return;
    }
    DropDown();
    SetPressed(true);
    if (ListShown())
        m_list->m_openingPress = true;  // the list follows the mouse from here
    else
        m_tracking = true;
}

void TListButton::mouseMoveEvent(QMouseEvent *event)
{
    // While tracking, the button is sunken only while the pointer is over it, so moving off before
    // the release cancels the click.
    if (m_tracking)
        SetPressed(rect().contains(event->position().toPoint()));
}

void TListButton::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !m_tracking)
        return;
    m_tracking = false;
    const bool wasPressed = m_pressed;
    SetPressed(false);
    // clicked fires only for a release over the button, which is still pressed then, and only
    // while no list is shown.
    if (wasPressed && !ListShown())
        emit clicked();
}

void TListButton::keyPressEvent(QKeyEvent *event)
{
    // Keys reaching the button go to the list while the list is shown.
    if (ListShown()) {
        QApplication::sendEvent(m_list, event);
        return;
    }
    QWidget::keyPressEvent(event);
}

void TListButton::changeEvent(QEvent *event)
{
    // Only the default glyph follows palette and style changes; a glyph set through SetGlyph stays
    // as it is.
    if (m_defaultGlyph &&
        (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange))
        m_glyph = DefaultGlyph();
    QWidget::changeEvent(event);
}

void TListButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    QStyleOptionButton option;
    option.initFrom(this);
    option.rect = rect();
    option.state |= m_pressed ? QStyle::State_Sunken : QStyle::State_Raised;
    style()->drawPrimitive(QStyle::PE_PanelButtonBevel, &option, &p, this);
    // The glyph is centred by its logical size and moves one pixel right and down while pressed: a
    // 7x4 glyph in 17x17 is drawn at (5,6), or (6,7) when pressed.
    const int shift = m_pressed ? 1 : 0;
    const QSize glyph = m_glyph.deviceIndependentSize().toSize();
    p.drawPixmap((width() - glyph.width()) / 2 + shift, (height() - glyph.height()) / 2 + shift,
                 m_glyph);
}
