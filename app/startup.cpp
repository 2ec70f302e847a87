#include "app/startup.h"

#include "config/cfgfiles.h"
#include "config/releaseconfig.h"
#include "databases/admincontext.h"
#include "databases/aliasclasses.h"
#include "databases/databases.h"
#include "framework/explorelist.h"
#include "framework/userinterface.h"
#include "framework/zavroot.h"
#include "platform/codepage.h"
#include "platform/registry.h"
#include "shell/dbengineerror.h"
#include "shell/enginetable.h"
#include "shell/session.h"
#include "ui/engineerrordialog.h"
#include "ui/errorhandler.h"
#include "ui/mainwindow.h"

#include <QByteArray>
#include <QFileInfo>
#include <QScopeGuard>

#include <cstring>
#include <string>

bool SwitchConfigFile(TAdminContext &context, const QString &path, QString *reason)
{
    ReleaseConfiguration(context, false, QString());
    if (ActivateConfigFile(path, nullptr, reason) != 0)
        return false;
    RebuildDisplay(context);
    return true;
}

QString ChooseConfigFile(TAdminContext &context, const QStringList &args)
{
    const QString previous = ActiveConfigFile(context);
    if (args.size() < 2)
        return ReadDefaultConfigFile();
    // Start-up hands the engine the file at once; then it is in use already.
    if (!previous.isEmpty() && previous == args.at(1))
        return previous;
    QString reason;
    if (SwitchConfigFile(context, args.at(1), &reason))
        return args.at(1);
    // The engine may have started on the refused file and be on its built-in settings.
    SwitchConfigFile(context, previous.isEmpty() ? ReadDefaultConfigFile() : previous);
    TMessageRequest message;
    message.Caption = QStringLiteral("Invalid Config File Specified");
    message.Text =
        QStringLiteral("You have specified an invalid configuration file on the command line.  "
                       "The default config file will be used instead.");
    // The same reason Open Configuration gives: the file, the line and the cause.
    message.Details = reason;
    message.Icon = TMsgIcon::Warning;
    context.UI().MessageBox(message);
    return ReadDefaultConfigFile();
}

void ReportUnusableConfigFile(const QString &path)
{
    const std::string oem = myr::AnsiToOem(path.toStdString());
    hDBICfg config = nullptr;
    const DBIResult result = myr::dbi::DbiOpenCfgFile(oem.c_str(), 0, &config);
    if (result == 0) {
        myr::dbi::DbiCloseCfgFile(&config);
        return;
    }
    HandleException(std::make_exception_ptr(EDBEngineError::FromEngine(result)));
}

bool OfferDefaultConfigFile(const TAdminContext &context)
{
    const QString active = ActiveConfigFile(context);
    // With no file in use (built-in defaults) there is nothing to register: offering it would
    // replace a good default by an empty name.
    if (active.isEmpty() || active.compare(ReadDefaultConfigFile(), Qt::CaseInsensitive) == 0)
        return false;
    if (ShowMessage(QStringLiteral("Confirmation"),
                    QStringLiteral("Use ") + active + QStringLiteral(" as default configuration?"),
                    TMsgButton::Yes | TMsgButton::No, TMsgIcon::Confirmation) != TMsgButton::Yes)
        return false;
    WriteDefaultConfigFile(active);
    return true;
}

bool HelpHook(int command, int data)
{
    constexpr int kHelpContext = 1;
    constexpr int kHelpFinder = 0x000B;
    if (command == kHelpContext && data == 0)
        command = kHelpFinder;
    CurrentUI().Help(command == kHelpFinder ? THelpContext::None : THelpContext{data});
    return true;
}

std::unique_ptr<TDbExplorerForm> StartUp(TAdminContext &context, const QStringList &args)
{
    TDbXMYRAdmin *root = context.CreateRoot();
    try {
        // A file named on the command line is the only one the engine loads at start: the
        // registered default (and the data sources its settings list) is not read first.
        const QString startFile = TSession::StartConfigFile();
        const auto restoreStartFile =
            qScopeGuard([&startFile] { TSession::SetStartConfigFile(startFile); });
        if (args.size() >= 2 && QFileInfo(args.at(1)).isFile())
            TSession::SetStartConfigFile(args.at(1));
        // The first access builds the trees and starts the engine.
        if (auto *databases =
                static_cast<TDatabases *>(root->Children()->FindByClass(ClassOf<TDatabases>())))
            databases->SetViewMask(ReadViewMode());
        TDbExplorerForm::SetSettingsKey(QStringLiteral("Software\\Tarvex\\MyrAdmin\\1.0"));
        auto window = std::make_unique<TDbExplorerForm>(args);
        TDbExplorerForm *shown = window.get();

        const QString chosen = ChooseConfigFile(context, args);
        const QString active = ActiveConfigFile(context);
        shown->ShowConfigFile(active);
        if (active.isEmpty() && !chosen.isEmpty() && QFileInfo::exists(chosen))
            ReportUnusableConfigFile(chosen);
        if (chosen.compare(active, Qt::CaseInsensitive) != 0 || !QFileInfo::exists(active)) {
            TMessageRequest message;
            message.Caption = QStringLiteral("File Not Found");
            message.Text =
                QStringLiteral("System configuration file not found.  System defaults are in use.");
            // Which file, and the command that makes one.
            message.Details = MissingConfigFileAdvice();
            message.Icon = TMsgIcon::Warning;
            context.UI().MessageBox(message);
        }
        TDbEngineErrorDlg::Install();
        TDbExplorerForm::Guarded([&context] { MarkOleDbDrivers(context.EngineSession()); });
        // Bound last: the aliases are listed once their drivers' classes are known.
        root->SetForm(shown);
        return window;
    } catch (...) {
        context.ReleaseRoot();
        throw;
    }
}
