#include "config/driverkinds.h"

#include "framework/texthelpers.h"
#include "platform/codepage.h"
#include "shell/dbengineerror.h"
#include "shell/enginetable.h"
#include "shell/session.h"

#include <algorithm>
#include <vector>

namespace {

// The INIT section of a driver as the tests on its kind read it: the name converted to the
// engine's code page, the session's current mode. A driver the engine does not know has no
// section and so is of no kind.
QStringList DriverInit(TSession &session, const QString &driver)
{
    try {
        return session.GetConfigParams(
            QStringLiteral("\\DRIVERS\\%1\\INIT")
                .arg(QString::fromStdString(myr::AnsiToOem(driver.toStdString()))));
    } catch (const EDBEngineError &) {
        return {};
    }
}

bool HasEntry(const QStringList &lines, const QString &name, const QString &value)
{
    return std::any_of(lines.begin(), lines.end(), [&](const QString &line) {
        return NamePart(line) == name && ValuePart(line) == value;
    });
}

}  // namespace

QStringList EngineDriverTypes()
{
    QStringList names;
    hDBICur cursor = nullptr;
    if (myr::dbi::DbiOpenDriverList(&cursor) != DBIERR_NONE || !cursor)
        return names;
    CURProps props{};
    if (myr::dbi::DbiGetCursorProps(cursor, &props) == DBIERR_NONE) {
        std::vector<char> record(std::max<size_t>(props.iRecBufSize, 1));
        std::vector<char> field(std::max<size_t>(props.iMaxFieldLen, 32));
        while (myr::dbi::DbiGetNextRecord(cursor, 0, record.data(), nullptr) == DBIERR_NONE) {
            uint16_t blank = 0;
            field[0] = '\0';
            if (myr::dbi::DbiGetField(cursor, 1, record.data(), field.data(), &blank) !=
                DBIERR_NONE)
                continue;
            field.back() = '\0';
            names.append(QString::fromStdString(myr::OemToAnsi(field.data())));
        }
    }
    myr::dbi::DbiCloseCursor(&cursor);
    return names;
}

bool IsOdbcDriver(TSession &session, const QString &driver)
{
    const QStringList init = DriverInit(session, driver);
    return HasEntry(init, QStringLiteral("DLL32"), QStringLiteral("VKODBC32.DLL")) ||
           HasEntry(init, QStringLiteral("DLL"), QStringLiteral("VKODBC01.DLL"));
}

bool IsOleDbDriver(TSession &session, const QString &driver)
{
    return HasEntry(DriverInit(session, driver), QStringLiteral("DLL32"),
                    QStringLiteral("VKOLE32.DLL"));
}
