#pragma once

// Start-up and shutdown helpers around the engine's active configuration file: the registered
// default (CONFIGFILE01 in the machine hive), switching the engine to another file, and the
// question at exit whether the file in use becomes the default.

#include "config/cfgfiles.h"
#include "config/saveoptions.h"

#include <QString>
#include <QStringList>

#include <memory>

class TAdminContext;
class TDbExplorerForm;

// Makes the engine use path; true on success. Settles pending edits first and, on success,
// rebuilds the trees from the engine; on failure reason (when given) says why the engine
// refused the file.
bool SwitchConfigFile(TAdminContext &context, const QString &path, QString *reason = nullptr);
// Chooses the configuration file at start: the first argument after the program's name when
// the engine accepts it; otherwise the registered default, after putting the previously active
// file back and saying so. Returns the chosen file.
QString ChooseConfigFile(TAdminContext &context, const QStringList &args);
// Shows why the engine refused an existing configuration file (its error names file and line).
void ReportUnusableConfigFile(const QString &path);
// The program's start-up: creates the context's root (which starts the engine), the main
// window, chooses the configuration file and titles the window, installs the help and engine
// error handlers, marks the OLE DB drivers and only then binds the window to the root, so that
// every alias is listed with its driver's class. Returns the window, which the caller owns
// beside the context and frees before the context releases the root.
std::unique_ptr<TDbExplorerForm> StartUp(TAdminContext &context, const QStringList &args);
// The application's help handler: a request without a context opens the contents.
bool HelpHook(int command, int data);
// Asks whether the active file becomes the default when it differs; true when it was written.
bool OfferDefaultConfigFile(const TAdminContext &context);
