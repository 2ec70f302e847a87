#pragma once

// The New ODBC Driver form: the installed ODBC drivers with their data sources (read from the
// ODBC driver manager), what the form shows and the check of the new driver's name on OK.
// The widget layer only shows it.

#include "config/adminforms.h"
#include "framework/userinterface.h"

#include <QList>

#include <optional>

class TAdminContext;

// The form's texts and lists.
class TNewDriverForm {
public:
    static inline const QString Caption = QStringLiteral("New ODBC Driver");
    static constexpr int ClientWidth = 251;
    static constexpr int ClientHeight = 280;
    static inline const QString GroupBox1 = QStringLiteral("Driver Name");
    static inline const QString GroupBox2 = QStringLiteral("ODBC Driver Name");
    static inline const QString GroupBox3 = QStringLiteral("Select Data Sources to Create Aliases");
    static inline const QString BtnOK = QStringLiteral("OK");
    static inline const QString BtnCancel = QStringLiteral("Cancel");
    static inline const QString BtnHelp = QStringLiteral("&Help");

    explicit TNewDriverForm(QList<TOdbcDriverEntry> drivers) : m_drivers(std::move(drivers)) {}

    // The names for ComboODBCDriver, in list order; the first is selected at the start.
    QStringList DriverNames() const;
    // What ListDSN holds while driver index is selected: its data sources; nothing for no
    // selection.
    QStringList DataSourcesOf(int index) const;

private:
    QList<TOdbcDriverEntry> m_drivers;
};

// The ODBC drivers the driver manager reports, each with its data sources, in its order
// (at most 100 drivers and 100 data sources); empty when the manager cannot be loaded.
QList<TOdbcDriverEntry> ReadOdbcDrivers();

// The form's check on OK: an empty driver name, or one the context's session already uses
// (ignoring letter case), is refused with a message through the context's user interface and
// keeps the form open.
bool AcceptNewOdbcDriver(const TAdminContext &context, const TNewOdbcDriverAnswer &answer);

// Shows the New ODBC Driver form with those lists through the context's user interface; nullopt
// when the user cancels.
std::optional<TNewOdbcDriverAnswer> AskNewOdbcDriver(const TAdminContext &context,
                                                     THelpContext helpContext);
