#pragma once

// "New Data Source" and "Edit Data Source": an ODBC data source's name, scope (user or system)
// and driver, a field for each key the driver takes (a password masked) and any other key as
// name=value lines. OK runs the request's check and write, and stays open while it refuses.

#include "framework/userinterface.h"

#include <QDialog>
#include <QList>

class QComboBox;
class QFormLayout;
class QLineEdit;
class QPlainTextEdit;
class QRadioButton;

class TDataSourceDialog : public QDialog {
    Q_OBJECT
public:
    TDataSourceDialog(const TDataSourceRequest &request, QWidget *parent = nullptr);

    // What the controls hold now; a key left empty is given with an empty value.
    TDataSource Answer() const;

private:
    // The driver's fields, filled from the values known so far.
    void ShowFields(const QString &driver);
    void OkClicked();

    TDataSourceRequest m_request;
    QLineEdit *m_name = nullptr;
    QRadioButton *m_user = nullptr;
    QRadioButton *m_system = nullptr;
    QComboBox *m_driver = nullptr;
    QFormLayout *m_fieldsLayout = nullptr;
    QPlainTextEdit *m_other = nullptr;
    QList<QPair<TDsnField, QLineEdit *>> m_fields;
};
