/*
 * Starts an outside program detached through QProcess, with no arguments, and retries a name
 * ending in .exe once without that ending.
 */
#include "shell/processstart.h"

#include <QProcess>

namespace myr {

namespace {

bool StartDetached(const QString &program, const QString &workingDirectory)
{
    QProcess process;
    process.setProgram(program);
    process.setArguments({});
    process.setWorkingDirectory(workingDirectory);
    return process.startDetached();
}

}  // namespace

bool StartProgram(const QString &program, const QString &workingDirectory, QString *error)
{
    if (!program.isEmpty()) {
        if (StartDetached(program, workingDirectory))
            return true;
        // chopped(4) drops exactly the four characters of ".exe", so "tool.EXE" is retried as
        // "tool".
        if (program.endsWith(QLatin1String(".exe"), Qt::CaseInsensitive) &&
            StartDetached(program.chopped(4), workingDirectory))
            return true;
    }
    if (error)
        *error = QStringLiteral("The program \"%1\" could not be started.").arg(program);
    return false;
}

}  // namespace myr
