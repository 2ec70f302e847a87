#pragma once

// myrcfg's start-up and shutdown: reads the command line, starts the engine on the registered
// default or on --config FILE (the registered default stays as it is), builds the explorer
// tree under its root with the same units as the window, runs one command and turns its
// outcome into the exit status.

#include <QStringList>

// Runs the program with the arguments (the program's name first); returns the exit status.
int RunMyrCfg(const QStringList &arguments);
