/*
 * A dialog to create or edit a data source: its name, user or system scope, driver, one labelled
 * field per key the chosen driver declares, and a free text box of other keys as name=value lines.
 * The request supplies the current values, the driver list, an optional function giving each
 * driver's fields, and an optional Accept check. A change of driver rebuilds the fields from what
 * the form already holds, read through Answer, so typed values carry over. OK gathers Answer and
 * closes the dialog only when Accept is absent or passes under AcceptGuarded.
 */
#include "ui/datasourcedialog.h"

#include "framework/texthelpers.h"
#include "framework/userinterface.h"
#include "ui/dialogparts.h"
#include "ui/labelledcombobox.h"

#include <QButtonGroup>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

bool SameKey(const QString &a, const QString &b)
{
    // Keys match regardless of case, so a "Server" field takes a "SERVER" setting.
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

}  // namespace

TDataSourceDialog::TDataSourceDialog(const TDataSourceRequest &request, QWidget *parent)
    : QDialog(parent, kDialogFlags), m_request(request)
{
    setObjectName(QStringLiteral("DataSourceForm"));
    setWindowTitle(request.New ? QStringLiteral("New Data Source")
                               : QStringLiteral("Edit Data Source"));
    auto *layout = new QVBoxLayout(this);

    auto *top = new QFormLayout;
    m_name = new QLineEdit(request.Current.Name, this);
    m_name->setObjectName(QStringLiteral("DataSourceName"));
    m_name->setAccessibleName(QStringLiteral("Name"));
    m_name->setReadOnly(!request.New);
    top->addRow(QStringLiteral("&Name:"), m_name);

    auto *scope = new QWidget(this);
    auto *scopeLayout = new QHBoxLayout(scope);
    scopeLayout->setContentsMargins(0, 0, 0, 0);
    m_user = new QRadioButton(QStringLiteral("Us&er (only me)"), scope);
    m_user->setObjectName(QStringLiteral("ScopeUser"));
    m_system = new QRadioButton(QStringLiteral("S&ystem (every user)"), scope);
    m_system->setObjectName(QStringLiteral("ScopeSystem"));
    auto *group = new QButtonGroup(scope);
    group->addButton(m_user);
    group->addButton(m_system);
    scopeLayout->addWidget(m_user);
    scopeLayout->addWidget(m_system);
    scopeLayout->addStretch();
    (request.Current.Scope == TDsnScope::System ? m_system : m_user)->setChecked(true);
    m_user->setEnabled(request.New);
    // System scope is offered only for a new source and only when the request allows it.
    m_system->setEnabled(request.New && request.SystemOffered);
    top->addRow(QStringLiteral("Scope:"), scope);

    m_driver = new TLabelledComboBox(QStringLiteral("Driver"), this);
    m_driver->setObjectName(QStringLiteral("DataSourceDriver"));
    m_driver->addItems(request.Drivers);
    // MatchFixedString matches regardless of case. When the current driver is not listed, the
    // combo keeps its first item.
    if (const int at = m_driver->findText(request.Current.Driver, Qt::MatchFixedString); at >= 0)
        m_driver->setCurrentIndex(at);
    top->addRow(QStringLiteral("D&river:"), m_driver);
    layout->addLayout(top);

    auto *keys = new QGroupBox(QStringLiteral("Keys"), this);
    keys->setObjectName(QStringLiteral("DataSourceKeys"));
    m_fieldsLayout = new QFormLayout(keys);
    layout->addWidget(keys);

    auto *otherLabel = new QLabel(QStringLiteral("&Other keys (name=value, one a line):"), this);
    m_other = new QPlainTextEdit(this);
    m_other->setObjectName(QStringLiteral("DataSourceOtherKeys"));
    m_other->setAccessibleName(QStringLiteral("Other keys"));
    m_other->setTabChangesFocus(true);
    otherLabel->setBuddy(m_other);
    layout->addWidget(otherLabel);
    layout->addWidget(m_other, 1);

    // This first call fills the fields from request.Current, because the form is still empty.
    ShowFields(m_driver->currentText());
    connect(m_driver, &QComboBox::currentTextChanged, this,
            [this](const QString &driver) { ShowFields(driver); });

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    layout->addLayout(buttons);
    const TFormButtons row = AddFormButtons(
        *this, buttons, {"BtnOK", QStringLiteral("OK")}, {"BtnCancel", QStringLiteral("Cancel")},
        {"BtnHelp", QStringLiteral("&Help")}, request.HelpContext, true);
    connect(row.Ok, &QPushButton::clicked, this, [this] { OkClicked(); });
    (request.New ? static_cast<QWidget *>(m_name) : m_driver)->setFocus();
    // The dialog is at least 420 pixels wide, or wider if its contents need it.
    FixAndCentre(*this, QSize(420, 0).expandedTo(sizeHint()));
}

void TDataSourceDialog::ShowFields(const QString &driver)
{
    // What the form holds so far is kept across a change of driver: a field's value goes to the
    // new driver's field of the same key, or to the other keys.
    const TDataSource sofar =
        m_fields.isEmpty() && m_other->toPlainText().isEmpty() ? m_request.Current : Answer();
    while (m_fieldsLayout->rowCount() > 0)
        m_fieldsLayout->removeRow(0);
    m_fields.clear();
    const QList<TDsnField> fields =
        m_request.Fields ? m_request.Fields(driver) : QList<TDsnField>();
    for (const TDsnField &field : fields) {
        auto *edit = new QLineEdit(sofar.Value(field.Key));
        edit->setObjectName(QStringLiteral("Key_") + field.Key);
        // The accessible name drops the mnemonic ampersand, so "&Server" becomes "Server".
        edit->setAccessibleName(QString(field.Label).remove(u'&'));
        if (field.Secret)
            edit->setEchoMode(QLineEdit::Password);
        if (field.File) {
            auto *row = new QWidget;
            auto *rowLayout = new QHBoxLayout(row);
            rowLayout->setContentsMargins(0, 0, 0, 0);
            auto *browse = new QToolButton(row);
            browse->setText(QStringLiteral("..."));
            browse->setAccessibleName(QStringLiteral("Choose the file"));
            rowLayout->addWidget(edit, 1);
            rowLayout->addWidget(browse);
            connect(browse, &QToolButton::clicked, this, [edit] {
                TFileRequest request;
                // Browsing starts in the folder of the path already typed.
                request.InitialDir = QFileInfo(edit->text()).absolutePath();
                request.FileName = edit->text();
                if (const std::optional<QString> file = CurrentUI().OpenFileName(request))
                    edit->setText(*file);
            });
            m_fieldsLayout->addRow(field.Label + u':', row);
            // The row's label gets the edit as its buddy, so the mnemonic moves focus to the text
            // and not to the row widget.
            static_cast<QLabel *>(m_fieldsLayout->labelForField(row))->setBuddy(edit);
        } else {
            m_fieldsLayout->addRow(field.Label + u':', edit);
        }
        m_fields.append({field, edit});
    }
    QStringList other;
    // Settings that no field holds go to the other keys as name=value lines. Empty values are
    // dropped, so "Port" with no value vanishes.
    for (const TDsnSetting &setting : sofar.Settings) {
        const bool inField = std::any_of(m_fields.begin(), m_fields.end(), [&](const auto &f) {
            return SameKey(f.first.Key, setting.Name);
        });
        if (!inField && !setting.Value.isEmpty())
            other << setting.Name + u'=' + setting.Value;
    }
    m_other->setPlainText(other.join(u'\n'));
}

TDataSource TDataSourceDialog::Answer() const
{
    TDataSource answer;
    answer.Name = m_name->text();
    answer.Scope = m_system->isChecked() ? TDsnScope::System : TDsnScope::User;
    answer.Driver = m_driver->currentText();
    // Field settings come first, then the other lines in their order; a key given twice is kept
    // twice.
    for (const auto &[field, edit] : m_fields)
        answer.Settings.append({field.Key, edit->text()});
    for (const QString &line : m_other->toPlainText().split(u'\n')) {
        if (line.trimmed().isEmpty())
            continue;
        // A line without "=" names no key: the check says so.
        if (line.contains(u'='))
            answer.Settings.append({NamePart(line).trimmed(), ValuePart(line)});
        else
            answer.Settings.append({QString(), line});
    }
    return answer;
}

void TDataSourceDialog::OkClicked()
{
    const TDataSource answer = Answer();
    // The dialog closes when there is no Accept function or Accept passes; otherwise it stays open
    // with the values as typed.
    if (!m_request.Accept || AcceptGuarded([&] { return m_request.Accept(answer); }))
        accept();
}
