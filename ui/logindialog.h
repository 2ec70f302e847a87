#pragma once

// "Database Login": the user name (proposed from the alias, editable) and the password (masked)
// of one open of an alias. What is typed goes back to the caller only; the dialog keeps nothing
// once it is gone.

#include "framework/userinterface.h"

#include <QDialog>

class QLineEdit;

class TLoginDialog : public QDialog {
    Q_OBJECT
public:
    explicit TLoginDialog(const TLoginRequest &request, QWidget *parent = nullptr);
    ~TLoginDialog() override;

    TLoginAnswer Answer() const;

private:
    QLineEdit *m_user = nullptr;
    QLineEdit *m_password = nullptr;
};
