#include "ui/blobviewer.h"

#include <QAction>
#include <QActionGroup>
#include <QContextMenuEvent>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QStackedLayout>

TBlobForm::TBlobForm(QWidget *parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("BlobForm"));
    setAttribute(Qt::WA_DeleteOnClose);
    resize(320, 240);
    m_stack = new QStackedLayout(this);
    m_graphic = new QLabel(this);
    m_graphic->setObjectName(QStringLiteral("BlobGraphic"));
    m_graphic->setScaledContents(true);
    m_memo = new QPlainTextEdit(this);
    m_memo->setObjectName(QStringLiteral("BlobMemo"));
    m_blank = new QFrame(this);
    m_blank->setObjectName(QStringLiteral("BlankPanel"));
    m_blank->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    m_stack->addWidget(m_graphic);
    m_stack->addWidget(m_memo);
    m_stack->addWidget(m_blank);

    m_menu = new QMenu(this);
    m_menu->setObjectName(QStringLiteral("BlobPopupMenu"));
    m_onTopItem =
        m_menu->addAction(QStringLiteral("Always On Top"), this, [this] { SetOnTop(!m_onTop); });
    m_onTopItem->setCheckable(true);
    m_menu->addSeparator();
    auto *shown = new QActionGroup(this);
    AddDisplayItem(QStringLiteral("Show as Default"), TBlobDisplay::Default, shown);
    AddDisplayItem(QStringLiteral("Show as Graphic"), TBlobDisplay::Graphic, shown);
    AddDisplayItem(QStringLiteral("Show as Text"), TBlobDisplay::Text, shown);
    // Its own group, and not offered.
    AddDisplayItem(QStringLiteral("Show as Memory"), TBlobDisplay::Memory, new QActionGroup(this))
        ->setVisible(false);
    // Alt+F10 opens the menu at a third of the window.
    auto *hotKey = new QAction(this);
    hotKey->setShortcut(QKeySequence(Qt::ALT | Qt::Key_F10));
    connect(hotKey, &QAction::triggered, this,
            [this] { m_menu->popup(mapToGlobal(QPoint(width() / 3, height() / 3))); });
    addAction(hotKey);
    SetDisplayType(m_displayType);
}

TBlobForm::~TBlobForm()
{
    emit closed();
}

QAction *TBlobForm::AddDisplayItem(const QString &caption, TBlobDisplay type, QActionGroup *group)
{
    QAction *item = m_menu->addAction(caption, this, [this, type] { SetDisplayType(type); });
    item->setCheckable(true);
    group->addAction(item);
    m_displayItems.append({type, item});
    return item;
}

void TBlobForm::SetOnTop(bool on)
{
    m_onTop = on;
    m_onTopItem->setChecked(on);
    const bool shown = isVisible();
    setWindowFlag(Qt::WindowStaysOnTopHint, on);
    if (shown)
        show();
}

void TBlobForm::SetDisplayType(TBlobDisplay type)
{
    m_displayType = type;
    for (const auto &[itemType, item] : m_displayItems)
        item->setChecked(itemType == type);
    ShowColumn();
}

void TBlobForm::ShowColumn()
{
    // No data grid exists in this program, so there is never a column to show.
    setWindowTitle(
        QStringLiteral("%1 %2").arg(QStringLiteral("Column:"), QStringLiteral("<none>")));
    switch (m_displayType) {
    case TBlobDisplay::Text:
        m_memo->clear();
        m_stack->setCurrentWidget(m_memo);
        break;
    case TBlobDisplay::Graphic:
        m_graphic->clear();
        m_stack->setCurrentWidget(m_graphic);
        break;
    default:
        m_stack->setCurrentWidget(m_blank);
    }
}

QWidget *TBlobForm::FrontControl() const
{
    return m_stack->currentWidget();
}

void TBlobForm::contextMenuEvent(QContextMenuEvent *event)
{
    m_menu->popup(event->globalPos());
}
