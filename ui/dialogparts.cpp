/*
 * Builds what the small forms share: the button row, a fixed and centred size, a tab chain and a
 * guarded OK check. AddFormButtons makes each button through AddButton and wires Cancel and Help;
 * with checkedOk it leaves OK unconnected, and the form then runs its check through AcceptGuarded,
 * whose false answer keeps the form open.
 */
#include "ui/dialogparts.h"

#include "ui/errorhandler.h"

#include "framework/userinterface.h"

#include <QBoxLayout>
#include <QDialog>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>

namespace {

QPushButton *AddButton(QDialog &dialog, QBoxLayout *layout, const TFormButton &button)
{
    auto *push = new QPushButton(button.Caption, &dialog);
    push->setObjectName(QString::fromLatin1(button.Name));
    QString accessible = button.Caption;
    // The ampersand marks the mnemonic; a stripped copy is used so the button's caption keeps it,
    // e.g. "&Help" is read out as "Help".
    push->setAccessibleName(accessible.remove(u'&'));
    layout->addWidget(push);
    return push;
}

}  // namespace

TFormButtons AddFormButtons(QDialog &dialog, QBoxLayout *layout, const TFormButton &ok,
                            const TFormButton &cancel, const TFormButton &help,
                            THelpContext helpContext, bool checkedOk)
{
    TFormButtons buttons;
    buttons.Ok = AddButton(dialog, layout, ok);
    buttons.Ok->setDefault(true);
    buttons.Ok->setAutoDefault(true);
    // With checkedOk nothing is connected here, so OK does nothing until the form connects its
    // clicked signal.
    if (!checkedOk)
        QObject::connect(buttons.Ok, &QPushButton::clicked, &dialog, &QDialog::accept);
    if (cancel.Name) {
        buttons.Cancel = AddButton(dialog, layout, cancel);
        QObject::connect(buttons.Cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
    }
    buttons.Help = AddButton(dialog, layout, help);
    QObject::connect(buttons.Help, &QPushButton::clicked, &dialog,
                     [helpContext] { CurrentUI().Help(helpContext); });
    return buttons;
}

void FixAndCentre(QDialog &dialog, QSize wanted)
{
    const QScreen *screen =
        dialog.parentWidget() ? dialog.parentWidget()->screen() : QGuiApplication::primaryScreen();
    const QRect available = screen ? screen->availableGeometry() : QRect();
    if (wanted.isValid()) {
        // Room for the window frame and a task bar.
        if (available.isValid())
            wanted = wanted.boundedTo(available.size() - QSize(40, 80));
        dialog.resize(wanted);
    } else {
        dialog.adjustSize();
    }
    // The size is taken as it stands now, so controls added after this call do not count in it.
    dialog.setFixedSize(dialog.size());
    // Without a screen the size is still fixed but the dialog is not moved.
    if (!available.isValid())
        return;
    QRect frame(QPoint(), dialog.size());
    frame.moveCenter(available.center());
    dialog.move(frame.topLeft());
}

void SetTabOrder(std::initializer_list<QWidget *> controls)
{
    QWidget *previous = nullptr;
    for (QWidget *control : controls) {
        // {a, nullptr, c} links a straight to c.
        if (!control)
            continue;
        if (previous)
            QWidget::setTabOrder(previous, control);
        previous = control;
    }
}

bool AcceptGuarded(const std::function<bool()> &accept)
{
    try {
        return accept();
    } catch (...) {
        HandleException(std::current_exception());
        return false;
    }
}
