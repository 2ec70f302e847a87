/*
 * Keeps a process-wide registry of driver names mapped to node classes, plus a default class,
 * searched linearly without regard to case. RegisterStandardAliasClasses seeds it and
 * AliasClassFor reads it. Calling MarkOleDbDrivers afterwards lets its TDbOLEDB entries replace
 * earlier ones for the same driver names.
 */
#include "databases/aliasclasses.h"

#include "databases/db.h"

#include "framework/texthelpers.h"
#include "platform/codepage.h"
#include "shell/session.h"

#include <QList>
#include <QPair>

namespace {

struct TAliasClassRegistry {
    QList<QPair<QString, TExploreClass>> Entries;
    TExploreClass Default = nullptr;
};

TAliasClassRegistry &Registry()
{
    // This function-local static is built on its first call, so any registration during start-up
    // finds it ready.
    static TAliasClassRegistry registry;
    return registry;
}

}  // namespace

void RegisterAliasClass(const QString &driver, TExploreClass cls)
{
    for (auto &entry : Registry().Entries) {
        if (entry.first.compare(driver, Qt::CaseInsensitive) == 0) {
            entry.second = cls;
            return;
        }
    }
    Registry().Entries.append({driver, cls});
}

void SetDefaultAliasClass(TExploreClass cls)
{
    Registry().Default = cls;
}

TExploreClass AliasClassFor(const QString &driver)
{
    for (const auto &entry : Registry().Entries) {
        if (entry.first.compare(driver, Qt::CaseInsensitive) == 0)
            return entry.second;
    }
    return Registry().Default ? Registry().Default : ClassOf<TDb>();
}

void ClearAliasClasses()
{
    Registry().Entries.clear();
    Registry().Default = nullptr;
}

void RegisterStandardAliasClasses()
{
    for (const char *driver :
         {"STANDARD", "MSACCESS", "SYBASE", "MSSQL", "ORACLE", "FENWICK", "INFORMIX", "DB2"})
        RegisterAliasClass(QString::fromLatin1(driver), ClassOf<TDb>());
    SetDefaultAliasClass(ClassOf<TDbODBC>());
}

void MarkOleDbDrivers(TSession &session)
{
    for (const QString &driver : session.GetDriverNames()) {
        if (driver == QLatin1String("STANDARD"))
            continue;
        // The driver name is converted to the OEM code page before it goes into the path; driver X
        // gives \DRIVERS\X\INIT.
        const QString path = QStringLiteral("\\DRIVERS\\%1\\INIT")
                                 .arg(QString::fromStdString(myr::AnsiToOem(driver.toStdString())));
        for (const QString &line : session.GetConfigParams(path)) {
            // Name and value are compared with case; several matching lines only register the same
            // class again.
            if (NamePart(line) == QLatin1String("DLL32") &&
                ValuePart(line) == QLatin1String("VKOLE32.DLL"))
                RegisterAliasClass(driver, ClassOf<TDbOLEDB>());
        }
    }
}
