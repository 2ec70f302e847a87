/*
 * Builds the New ODBC Driver form's data from the ODBC driver manager, pairing each installed
 * driver with the data sources whose description names it, and validates the chosen driver name on
 * OK. AskNewOdbcDriver reads the drivers, wires AcceptNewOdbcDriver into the request as its Accept
 * callback and hands the request to the admin forms, which show it and return the answer.
 */
#include "config/newodbcdriver.h"

#include "config/driverkinds.h"
#include "config/odbcsources.h"
#include "databases/admincontext.h"

#include "framework/helpcontexts.h"
#include "shell/session.h"

#include <QString>

QStringList TNewDriverForm::DriverNames() const
{
    QStringList names;
    for (const TOdbcDriverEntry &driver : m_drivers)
        names.append(driver.Name);
    return names;
}

QStringList TNewDriverForm::DataSourcesOf(int index) const
{
    // Any index outside the list, such as -1 for no selection, gives an empty list.
    return index >= 0 && index < m_drivers.size() ? m_drivers.at(index).DataSources : QStringList();
}

QList<TOdbcDriverEntry> ReadOdbcDrivers()
{
    QList<TOdbcDriverEntry> drivers;
    TOdbcLibrary odbc;
    if (!odbc.Open())
        return drivers;

    // Read once for every driver: each driver lists the data sources that name it.
    const QList<TOdbcDataSourceEntry> sources = odbc.DataSources();
    std::optional<QString> description = odbc.NextDriver();
    // The first description is remembered so the loop can stop when the enumeration comes back to
    // it, as a library that restarts its list would.
    const QString firstDriver = description.value_or(QString());
    // The name added last carries over from one driver to the next.
    QString lastDataSource;
    while (description) {
        TOdbcDriverEntry entry;
        entry.Name = *description;
        for (const TOdbcDataSourceEntry &source : sources) {
            // A data source whose name equals the one added last is skipped, even when that name
            // was added for the previous driver.
            if (source.Description == entry.Name && source.Name != lastDataSource) {
                entry.DataSources.append(source.Name);
                lastDataSource = source.Name;
            }
        }
        // Consecutive drivers with the same description are kept once; the second one's data
        // sources are dropped.
        if (drivers.isEmpty() || drivers.last().Name != entry.Name)
            drivers.append(entry);

        description = odbc.NextDriver();
        if (description && *description == firstDriver)
            break;
    }
    return drivers;
}

bool AcceptNewOdbcDriver(const TAdminContext &context, const TNewOdbcDriverAnswer &answer)
{
    const TMsgButtons buttons = TMsgButton::Ok | TMsgButton::Cancel | TMsgButton::Help;
    if (answer.DriverName.isEmpty()) {
        ShowMessage(context.UI(), QStringLiteral("Error"),
                    QStringLiteral("Please specify driver name."), buttons, TMsgIcon::Error,
                    HelpContext::DriverNameRequired);
        return false;
    }
    // The engine's own driver types count too: "STANDARD" stands for several of them in the
    // session's list, and the engine refuses their names for a new driver.
    for (const QString &driver : context.EngineSession().GetDriverNames() + EngineDriverTypes()) {
        if (driver.compare(answer.DriverName, Qt::CaseInsensitive) == 0) {
            ShowMessage(context.UI(), QStringLiteral("Error"),
                        QStringLiteral("Duplicate driver name."), buttons, TMsgIcon::Error,
                        HelpContext::DuplicateDriverName);
            return false;
        }
    }
    return true;
}

std::optional<TNewOdbcDriverAnswer> AskNewOdbcDriver(const TAdminContext &context,
                                                     THelpContext helpContext)
{
    TNewOdbcDriverRequest request;
    request.Drivers = ReadOdbcDrivers();
    request.HelpContext = helpContext;
    // Captures context by reference, so the request is usable only while this call runs.
    request.Accept = [&context](const TNewOdbcDriverAnswer &answer) {
        return AcceptNewOdbcDriver(context, answer);
    };
    return AdminForms(context).NewOdbcDriver(request);
}
