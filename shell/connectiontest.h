#pragma once

// TConnectionTest: opens an alias and closes it again, keeping the time taken and the engine's
// whole error stack. It is made from the alias as it is applied (its driver and parameter
// lines, read on the program's session) and runs in an engine session of its own holding a
// session-mode copy of the alias, so Run may be called on any thread: it touches neither the
// program's session nor its notifications, and the copy vanishes with the test's session.

#include "shell/dbengineerror.h"

#include <QString>
#include <QStringList>

#include <vector>

struct TConnectionTestResult {
    QString Alias;
    qint64 Milliseconds = 0;       // opening and closing, or up to the failure
    std::vector<TDBError> Errors;  // the engine's error stack; empty when the alias opened
    bool Ok() const { return Errors.empty(); }
};

class TConnectionTest {
public:
    TConnectionTest(QString alias, QString driver, QStringList params);

    const QString &Alias() const { return m_alias; }
    // Seconds the open waits for the server to answer the login: the alias's LOGIN TIMEOUT
    // (kDefaultLoginTimeout when it has none; 0 = no limit).
    int LoginTimeout() const;
    // Tests with another login timeout than the alias's.
    void SetLoginTimeout(int seconds);
    // The alias's USER NAME: a login that asks for a password.
    QString UserName() const;
    // The user name and password the open gives the driver (over the alias's USER NAME); the
    // password is never stored or shown.
    void SetLogin(const QString &userName, QString password);
    void SetPassword(QString password) { m_password = std::move(password); }

    static constexpr int kDefaultLoginTimeout = 15;
    // Opens and closes the alias; never throws. Any thread, while the engine is loaded.
    TConnectionTestResult Run() const;

private:
    QString m_alias;
    QString m_driver;
    QStringList m_params;
    QString m_password;
};

// An engine result code as the user reads it: "$2b05".
QString EngineErrorCodeText(uint16_t code);
// An entry of the error stack as one line: "$2B05 (native 14): message"; the native error is
// left out when the server gave none.
QString DescribeEngineError(const TDBError &entry);
