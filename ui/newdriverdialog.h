#pragma once

// "New ODBC Driver": the name of the new engine driver, the ODBC driver it uses and the data
// sources to create aliases for, from TNewDriverForm's lists. OK runs the request's check and
// stays open while it refuses.

#include "config/newodbcdriver.h"

#include <QDialog>

class QComboBox;
class QLineEdit;
class QListWidget;

class TNewDriverDialog : public QDialog {
    Q_OBJECT
public:
    TNewDriverDialog(const TNewOdbcDriverRequest &request, QWidget *parent = nullptr);

    // What the controls hold now: the name, the ODBC driver, the selected data sources in list
    // order.
    TNewOdbcDriverAnswer Answer() const;

private:
    // ComboODBCDriverChange: the data sources of the chosen driver, none selected.
    void FillDataSources(int index);
    void OkClicked();

    TNewDriverForm m_form;
    std::function<bool(const TNewOdbcDriverAnswer &)> m_accept;
    QLineEdit *m_driverName;
    QComboBox *m_odbcDriver;
    QListWidget *m_dataSources;
};
