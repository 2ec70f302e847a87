/*
 * Builds the dialog that asks for a new ODBC driver entry: its name, one ODBC driver from the
 * request's list, and any number of that driver's data sources. The constructor fills the driver
 * combo from m_form and wires its index changes to FillDataSources, so the data-source list always
 * shows the current driver's sources. On OK, Answer reads the controls and OkClicked passes the
 * result to the request's accept callback. The dialog closes only when there is no callback or the
 * callback agrees; otherwise it stays open with the name selected.
 */
#include "ui/newdriverdialog.h"

#include "ui/dialogparts.h"
#include "ui/labelledcombobox.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// A group box around one control; the control is named for screen readers by the caption.
void AddGroup(QWidget *parent, QVBoxLayout *layout, const char *name, const QString &caption,
              QWidget *control, int stretch = 0)
{
    auto *group = new QGroupBox(caption, parent);
    group->setObjectName(QString::fromLatin1(name));
    auto *inside = new QVBoxLayout(group);
    // The control is reparented into the group so the group's inner layout places it. Only the
    // data-source group passes a stretch of 1, so it takes any extra height.
    control->setParent(group);
    control->setAccessibleName(caption);
    inside->addWidget(control);
    layout->addWidget(group, stretch);
}

}  // namespace

TNewDriverDialog::TNewDriverDialog(const TNewOdbcDriverRequest &request, QWidget *parent)
    : QDialog(parent, kDialogFlags), m_form(request.Drivers), m_accept(request.Accept)
{
    setObjectName(QStringLiteral("NewDriverForm"));
    setWindowTitle(TNewDriverForm::Caption);
    auto *layout = new QVBoxLayout(this);

    m_driverName = new QLineEdit(this);
    m_driverName->setObjectName(QStringLiteral("DriverName"));
    AddGroup(this, layout, "GroupBox1", TNewDriverForm::GroupBox1, m_driverName);

    m_odbcDriver = new TLabelledComboBox(TNewDriverForm::GroupBox2, this);
    m_odbcDriver->setObjectName(QStringLiteral("ComboODBCDriver"));
    m_odbcDriver->setEditable(false);
    // Items are added before the signal is connected below, so filling the combo does not refill
    // the list here.
    m_odbcDriver->addItems(m_form.DriverNames());
    AddGroup(this, layout, "GroupBox2", TNewDriverForm::GroupBox2, m_odbcDriver);

    m_dataSources = new QListWidget(this);
    m_dataSources->setObjectName(QStringLiteral("ListDSN"));
    m_dataSources->setSelectionMode(QAbstractItemView::MultiSelection);
    AddGroup(this, layout, "GroupBox3", TNewDriverForm::GroupBox3, m_dataSources, 1);

    connect(m_odbcDriver, &QComboBox::currentIndexChanged, this,
            [this](int index) { FillDataSources(index); });
    // The signal fires only on later changes, so the list is filled once by hand for the driver
    // shown first.
    FillDataSources(m_odbcDriver->currentIndex());

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    layout->addLayout(buttons);
    // OK is wired separately below because closing depends on the accept callback rather than on
    // the button alone.
    const TFormButtons row = AddFormButtons(
        *this, buttons, {"BtnOK", TNewDriverForm::BtnOK}, {"BtnCancel", TNewDriverForm::BtnCancel},
        {"BtnHelp", TNewDriverForm::BtnHelp}, request.HelpContext, true);
    connect(row.Ok, &QPushButton::clicked, this, [this] { OkClicked(); });

    SetTabOrder({m_driverName, m_odbcDriver, m_dataSources, row.Ok, row.Cancel, row.Help});
    m_driverName->setFocus();
    // The dialog is at least the form's client size and grows to the layout's size hint when the
    // contents need more room.
    FixAndCentre(
        *this,
        QSize(TNewDriverForm::ClientWidth, TNewDriverForm::ClientHeight).expandedTo(sizeHint()));
}

void TNewDriverDialog::FillDataSources(int index)
{
    // Earlier selections are dropped with the items, so no data source is selected after a driver
    // change.
    m_dataSources->clear();
    m_dataSources->addItems(m_form.DataSourcesOf(index));
}

TNewOdbcDriverAnswer TNewDriverDialog::Answer() const
{
    TNewOdbcDriverAnswer answer;
    answer.DriverName = m_driverName->text();
    answer.OdbcDriver = m_odbcDriver->currentText();
    // Selected items are collected in list order, not in the order they were clicked.
    for (int i = 0; i < m_dataSources->count(); ++i) {
        if (m_dataSources->item(i)->isSelected())
            answer.DataSources << m_dataSources->item(i)->text();
    }
    return answer;
}

void TNewDriverDialog::OkClicked()
{
    const TNewOdbcDriverAnswer answer = Answer();
    // With no callback, any answer is taken. Otherwise the callback runs through AcceptGuarded,
    // and only a true result closes the dialog.
    if (!m_accept || AcceptGuarded([&] { return m_accept(answer); })) {
        accept();
        return;
    }
    // Refused: the name is what to correct.
    m_driverName->setFocus();
    // The whole name is selected so that typing replaces it.
    m_driverName->selectAll();
}
