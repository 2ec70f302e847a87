/*
 * Runs a connection test on a copy of an alias. The parameter lines are edited in place as
 * NAME=VALUE text, and the password is held apart from them. Run starts a private engine session,
 * adds a session-mode copy of the alias, then opens and closes it. Every engine failure is
 * collected as the result's error stack rather than thrown. Two helpers format result codes and
 * error entries for display.
 */
#include "shell/connectiontest.h"

#include "shell/configmodes.h"
#include "shell/enginestrings.h"
#include "shell/enginetable.h"

#include <QElapsedTimer>
#include <QScopeGuard>

TConnectionTest::TConnectionTest(QString alias, QString driver, QStringList params)
    : m_alias(std::move(alias)), m_driver(std::move(driver)), m_params(std::move(params))
{
}

namespace {

const QString kLoginTimeout = QStringLiteral("LOGIN TIMEOUT=");

}  // namespace

// The first line starting with USER NAME=, in any case, gives the value, trimmed; with no such
// line the result is empty.
QString TConnectionTest::UserName() const
{
    static const QString key = QStringLiteral("USER NAME=");
    for (const QString &line : m_params)
        if (line.startsWith(key, Qt::CaseInsensitive))
            return line.mid(key.size()).trimmed();
    return {};
}

void TConnectionTest::SetLogin(const QString &userName, QString password)
{
    static const QString key = QStringLiteral("USER NAME=");
    // Every USER NAME line is removed before the new one is appended, so the lines hold exactly
    // one afterwards.
    m_params.removeIf(
        [](const QString &line) { return line.startsWith(key, Qt::CaseInsensitive); });
    m_params << key + userName;
    m_password = std::move(password);
}

int TConnectionTest::LoginTimeout() const
{
    for (const QString &line : m_params) {
        if (line.startsWith(kLoginTimeout, Qt::CaseInsensitive)) {
            bool ok = false;
            const int seconds = line.mid(kLoginTimeout.size()).trimmed().toInt(&ok);
            // Only the first LOGIN TIMEOUT line counts. A value that is not a number or is
            // negative, such as "abc" or "-5", falls back to kDefaultLoginTimeout (15).
            return ok && seconds >= 0 ? seconds : kDefaultLoginTimeout;
        }
    }
    return kDefaultLoginTimeout;
}

void TConnectionTest::SetLoginTimeout(int seconds)
{
    m_params.removeIf(
        [](const QString &line) { return line.startsWith(kLoginTimeout, Qt::CaseInsensitive); });
    m_params << kLoginTimeout + QString::number(seconds);
}

TConnectionTestResult TConnectionTest::Run() const
{
    namespace dbi = myr::dbi;
    TConnectionTestResult result;
    result.Alias = m_alias;
    QElapsedTimer timer;
    hDBISes session = nullptr;
    // The guard closes the session on every path out of Run, including an exception thrown by
    // DbiCheck.
    auto closeSession = qScopeGuard([&session] {
        if (session)
            dbi::DbiCloseSession(session);
    });
    try {
        const std::string name = myr::ToEngine(m_alias);
        std::string lines;
        QString badLine;
        // A bad line is raised as an EDBEngineError with code 0, so the single catch below reports
        // it like any engine error.
        if (!myr::LinesToEngine(m_params, &lines, &badLine))
            throw EDBEngineError(
                {{0, 0, QStringLiteral("Invalid parameter line: %1").arg(badLine)}});
        DbiCheck(dbi::DbiStartSession(&session));
        DbiCheck(dbi::DbiSetCfgModes(session, TConfigModes(TConfigMode::Session).toInt()));
        DbiCheck(dbi::DbiAddAlias(session, name.c_str(), myr::ToEngine(m_driver).c_str(),
                                  lines.c_str()));
        // The timer starts only once the alias exists, so Milliseconds covers only the open and
        // close; a failure before this point leaves the timer invalid and the time at 0.
        timer.start();
        hDBIDb database = nullptr;
        // The password travels with this open only.
        std::string openParams;
        // An empty password sends no open parameters at all, so the null pointer goes to
        // DbiOpenDatabase.
        if (!m_password.isEmpty() &&
            !myr::LinesToEngine({QStringLiteral("PASSWORD=") + m_password}, &openParams, &badLine))
            throw EDBEngineError({{0, 0, QStringLiteral("The password holds a line break")}});
        DbiCheck(dbi::DbiOpenDatabase(
            session, name.c_str(), openParams.empty() ? nullptr : openParams.c_str(), &database));
        DbiCheck(dbi::DbiCloseDatabase(&database));
    } catch (const EDBEngineError &e) {
        for (int i = 0; i < e.ErrorCount(); ++i)
            result.Errors.push_back(e.Errors(i));
    }
    result.Milliseconds = timer.isValid() ? timer.elapsed() : 0;
    return result;
}

QString EngineErrorCodeText(uint16_t code)
{
    // The code is shown as four zero-padded lowercase hex digits: 0x2B05 gives "$2b05".
    return QStringLiteral("$%1").arg(code, 4, 16, QLatin1Char('0'));
}

QString DescribeEngineError(const TDBError &entry)
{
    const QString code = EngineErrorCodeText(entry.ErrorCode);
    if (entry.NativeError == 0)
        return QStringLiteral("%1: %2").arg(code, entry.Message);
    return QStringLiteral("%1 (native %2): %3").arg(code).arg(entry.NativeError).arg(entry.Message);
}
