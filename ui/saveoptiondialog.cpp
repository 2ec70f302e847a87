/*
 * Builds the save-options dialog from a TSaveOptionRequest and reads a TSaveOptionAnswer back from
 * its controls. The constructor puts two group boxes, the format radio buttons and the mode check
 * boxes, in a left column and the form's buttons in a right column, seeding each control from the
 * request. Answer turns the same controls back into the answer's shape through TSaveOptionForm's
 * mask helpers. The dialog keeps no state but its widgets, so Answer is read after the dialog has
 * run.
 */
#include "ui/saveoptiondialog.h"

#include "ui/dialogparts.h"

#include "config/saveoptions.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

// Serves any control whose constructor takes a caption and a parent, here QRadioButton and
// QCheckBox. The accessible name is the caption without its mnemonic ampersands, so a caption
// "Sa&ve" gives "Save".
template<typename Control>
Control *AddControl(QWidget *box, QVBoxLayout *layout, const char *name, const QString &caption)
{
    auto *control = new Control(caption, box);
    control->setObjectName(QString::fromLatin1(name));
    // A copy, because QString::remove works in place and the caption is const.
    QString accessible = caption;
    control->setAccessibleName(accessible.remove(u'&'));
    layout->addWidget(control);
    return control;
}

QGroupBox *AddGroup(QWidget *parent, QVBoxLayout *layout, const char *name, const QString &caption)
{
    auto *group = new QGroupBox(caption, parent);
    group->setObjectName(QString::fromLatin1(name));
    layout->addWidget(group);
    return group;
}

}  // namespace

TSaveOptionDialog::TSaveOptionDialog(const TSaveOptionRequest &request, QWidget *parent)
    : QDialog(parent, kDialogFlags)
{
    setObjectName(QStringLiteral("SaveOptionForm"));
    setWindowTitle(TSaveOptionForm::Caption);
    auto *columns = new QHBoxLayout(this);
    auto *groups = new QVBoxLayout;
    // Stretch 1 gives the group column all extra width; the button column keeps its natural size.
    columns->addLayout(groups, 1);

    QGroupBox *format = AddGroup(this, groups, "GroupBox1", TSaveOptionForm::GroupBox1);
    auto *formatLayout = new QVBoxLayout(format);
    m_rad16and32 =
        AddControl<QRadioButton>(format, formatLayout, "Rad16and32", TSaveOptionForm::Rad16and32);
    m_rad32only =
        AddControl<QRadioButton>(format, formatLayout, "Rad32only", TSaveOptionForm::Rad32only);
    (request.SaveWin31 ? m_rad16and32 : m_rad32only)->setChecked(true);

    QGroupBox *modes = AddGroup(this, groups, "GroupBox2", TSaveOptionForm::GroupBox2);
    auto *modesLayout = new QVBoxLayout(modes);
    m_session =
        AddControl<QCheckBox>(modes, modesLayout, "ChkSession", TSaveOptionForm::ChkSession);
    m_persistent =
        AddControl<QCheckBox>(modes, modesLayout, "ChkPersistent", TSaveOptionForm::ChkPersistent);
    m_virtual =
        AddControl<QCheckBox>(modes, modesLayout, "ChkVirtual", TSaveOptionForm::ChkVirtual);
    // The view mask is converted once, and each check box takes its state from the form's
    // predicate for that mode.
    const TConfigModes mask = ConfigModesOf(request.ViewMask);
    m_session->setChecked(TSaveOptionForm::SessionChecked(mask));
    m_persistent->setChecked(TSaveOptionForm::PersistentChecked(mask));
    m_virtual->setChecked(TSaveOptionForm::VirtualChecked(mask));

    auto *buttons = new QVBoxLayout;
    columns->addLayout(buttons);
    const TFormButtons row =
        AddFormButtons(*this, buttons, {"Button1", TSaveOptionForm::Button1},
                       {"Button2", TSaveOptionForm::Button2}, {"BtnHelp", TSaveOptionForm::BtnHelp},
                       request.HelpContext);
    // Keeps the buttons at the top of their column when the dialog is taller than they are.
    buttons->addStretch();

    SetTabOrder({m_rad16and32, m_rad32only, m_session, m_persistent, m_virtual, row.Ok, row.Cancel,
                 row.Help});
    (request.SaveWin31 ? m_rad16and32 : m_rad32only)->setFocus();
    setMinimumSize(TSaveOptionForm::ClientWidth, TSaveOptionForm::ClientHeight);
    FixAndCentre(*this);
}

// The format is true when the 16-and-32 radio is checked; the three check boxes are folded by
// MaskOf and passed through ViewModesOf, the reverse direction of the constructor's ConfigModesOf
// step.
TSaveOptionAnswer TSaveOptionDialog::Answer() const
{
    return {m_rad16and32->isChecked(),
            ViewModesOf(TSaveOptionForm::MaskOf(m_session->isChecked(), m_persistent->isChecked(),
                                                m_virtual->isChecked()))};
}
