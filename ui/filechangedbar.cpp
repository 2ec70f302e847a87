/*
 * A notice bar, hidden until ShowFor, that tells the user the configuration file changed on disk
 * and offers two answers. Each button hides the bar and then emits its own signal, ReloadChosen or
 * KeepChosen. The bar changes no data itself; whoever is connected to those signals does the
 * reload or keeps the edits.
 */
#include "ui/filechangedbar.h"

#include <QDir>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <QLabel>
#include <QPushButton>

TFileChangedBar::TFileChangedBar(QWidget *parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("FileChangedBar"));
    setAccessibleName(QStringLiteral("Configuration file changed"));
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    // Tooltip colours set the bar apart from the trees. autoFillBackground is needed for the frame
    // to paint the Window colour.
    QPalette colors = palette();
    colors.setColor(QPalette::Window, colors.color(QPalette::ToolTipBase));
    colors.setColor(QPalette::WindowText, colors.color(QPalette::ToolTipText));
    setPalette(colors);
    m_text = new QLabel(this);
    m_text->setWordWrap(true);
    m_text->setTextFormat(Qt::PlainText);
    m_reload = new QPushButton(QStringLiteral("&Reload"), this);
    m_reload->setObjectName(QStringLiteral("FileChangedReload"));
    m_reload->setToolTip(
        QStringLiteral("Drop the pending edits and show the configuration as it is on disk"));
    m_keep = new QPushButton(QStringLiteral("&Keep mine"), this);
    m_keep->setObjectName(QStringLiteral("FileChangedKeep"));
    m_keep->setToolTip(QStringLiteral(
        "Keep the pending edits; applying them merges them onto the file as it is on disk"));
    for (QPushButton *button : {m_reload, m_keep}) {
        button->setAutoDefault(false);
        button->setFocusPolicy(Qt::TabFocus);  // a click does not take the focus from the edit
    }
    // Text above the buttons: the bar sits above the trees, which are narrow.
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 4, 6, 4);
    layout->addWidget(m_text);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_reload);
    buttons->addWidget(m_keep);
    layout->addLayout(buttons);
    // The bar is hidden before the signal goes out, so a handler that shows it again for a further
    // change is not undone afterwards.
    connect(m_reload, &QPushButton::clicked, this, [this] {
        hide();
        emit ReloadChosen();
    });
    connect(m_keep, &QPushButton::clicked, this, [this] {
        hide();
        emit KeepChosen();
    });
    hide();
}

void TFileChangedBar::ShowFor(const QString &file)
{
    // The message is the same for every file. The path, in the platform's separators, appears only
    // in the tooltips of the label and of the bar.
    m_text->setText(QStringLiteral("Another program saved the configuration file. Your edits "
                                   "are still pending."));
    m_text->setToolTip(QDir::toNativeSeparators(file));
    setToolTip(QDir::toNativeSeparators(file));
    show();
}

QString TFileChangedBar::Text() const
{
    return m_text->text();
}
