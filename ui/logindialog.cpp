/*
 * Builds the login dialog for one alias: a plain-text caption naming the alias, a user-name field
 * filled from the request, a masked password field, and OK, Cancel and Help buttons made by
 * AddFormButtons with the request's help context. Answer reads both fields back for the caller,
 * and the destructor clears the password field.
 */
#include "ui/logindialog.h"

#include "ui/dialogparts.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TLoginDialog::TLoginDialog(const TLoginRequest &request, QWidget *parent)
    : QDialog(parent, kDialogFlags)
{
    setObjectName(QStringLiteral("LoginDlg"));
    setWindowTitle(QStringLiteral("Database Login"));
    auto *layout = new QVBoxLayout(this);
    auto *text = new QLabel(QStringLiteral("Log in to database %1.").arg(request.Alias), this);
    text->setObjectName(QStringLiteral("LoginText"));
    // Plain text, so an alias name containing markup characters is shown exactly as typed.
    text->setTextFormat(Qt::PlainText);
    layout->addWidget(text);

    auto *fields = new QFormLayout;
    m_user = new QLineEdit(request.UserName, this);
    m_user->setObjectName(QStringLiteral("UserName"));
    m_password = new QLineEdit(this);
    m_password->setObjectName(QStringLiteral("Password"));
    m_password->setEchoMode(QLineEdit::Password);
    // These hints ask input methods not to show, store or predict what is typed.
    m_password->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData |
                                    Qt::ImhNoPredictiveText);
    auto *userLabel = new QLabel(QStringLiteral("&User name:"), this);
    userLabel->setBuddy(m_user);
    auto *passwordLabel = new QLabel(QStringLiteral("&Password:"), this);
    passwordLabel->setBuddy(m_password);
    fields->addRow(userLabel, m_user);
    fields->addRow(passwordLabel, m_password);
    layout->addLayout(fields);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    const TFormButtons row = AddFormButtons(
        *this, buttons, {"BtnOK", QStringLiteral("OK")}, {"BtnCancel", QStringLiteral("Cancel")},
        {"BtnHelp", QStringLiteral("&Help")}, request.HelpContext);
    layout->addLayout(buttons);
    // Tab moves through the two fields first, then through the buttons in order.
    SetTabOrder({m_user, m_password, row.Ok, row.Cancel, row.Help});
    // The user name is usually right: the password is what is typed first.
    if (request.UserName.isEmpty())
        m_user->setFocus();
    else
        m_password->setFocus();
    // The width is at least 360 pixels, or more if sizeHint asks for it; the height is taken from
    // sizeHint.
    FixAndCentre(*this, QSize(360, 0).expandedTo(sizeHint()));
}

TLoginDialog::~TLoginDialog()
{
    // The typed password leaves no copy in the widget's buffers.
    m_password->clear();
}

TLoginAnswer TLoginDialog::Answer() const
{
    // The user name loses surrounding spaces; the password is returned exactly as typed, because
    // spaces may be part of it.
    return {m_user->text().trimmed(), m_password->text()};
}
