#include "shell/database.h"

#include "shell/dbengineerror.h"
#include "shell/enginestrings.h"
#include "shell/enginetable.h"
#include "shell/session.h"

TDatabase::TDatabase(TSession &session) : m_session(session)
{
    m_session.AddDatabase(this);
}

TDatabase::~TDatabase()
{
    try {
        Close();
    } catch (const std::exception &) {
        // A destructor cannot report; the engine closes what is left when the session ends.
    }
    m_session.RemoveDatabase(this);
}

void TDatabase::SetDatabaseName(const QString &name)
{
    if (Connected())
        throw EDatabaseError(
            QStringLiteral("Cannot change the name of the open database %1.").arg(m_databaseName));
    m_databaseName = name;
}

void TDatabase::Open(const QStringList &params)
{
    if (Connected())
        return;
    if (m_databaseName.isEmpty())
        throw EDatabaseError(QStringLiteral("A database cannot be opened without a name."));
    std::string lines;
    QString badLine;
    if (!myr::LinesToEngine(params, &lines, &badLine)) {
        // A password is never shown, not even in the line that cannot be passed on.
        if (badLine.startsWith(QLatin1String("PASSWORD="), Qt::CaseInsensitive))
            badLine = QStringLiteral("PASSWORD=...");
        throw EDatabaseError(QStringLiteral("Invalid parameter line: %1").arg(badLine));
    }
    hDBISes session = m_session.Handle();
    hDBIDb handle = nullptr;
    const DBIResult result = myr::dbi::DbiOpenDatabase(
        session, myr::ToEngine(m_databaseName).c_str(), lines.c_str(), &handle);
    if (result != 0) {
        const EDBEngineError error = EDBEngineError::FromEngine(result);
        m_session.DeliverNotifications();
        throw error;
    }
    m_handle = handle;
    m_session.DeliverNotifications();
}

void TDatabase::Close()
{
    if (!Connected())
        return;
    hDBIDb handle = m_handle;
    const DBIResult result = myr::dbi::DbiCloseDatabase(&handle);
    // The engine names the database in its close notification; it is closed by the time it
    // reaches the program's handler.
    if (result != 0) {
        const EDBEngineError error = EDBEngineError::FromEngine(result);
        m_session.DeliverNotifications();
        throw error;
    }
    m_session.DeliverNotifications();
    m_handle = nullptr;
    m_inTransaction = false;
}

void TDatabase::StartTransaction(uint16_t isolation)
{
    DbiCheck(myr::dbi::DbiBeginTran(m_handle, isolation));
    m_inTransaction = true;
}

void TDatabase::EndTransaction(uint16_t end)
{
    DbiCheck(myr::dbi::DbiEndTran(m_handle, end));
    m_inTransaction = false;
}
