// myrcfg: the MYR engine's configuration, administered from the command line.

#include "cli/program.h"

#include <QCoreApplication>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("myrcfg"));
    return RunMyrCfg(QCoreApplication::arguments());
}
