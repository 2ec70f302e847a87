// MYR Administrator: start-up, message loop and shutdown.

#include "app/startup.h"
#include "config/configunit.h"
#include "databases/aliasclasses.h"
#include "databases/databasesunit.h"
#include "databases/inputreq.h"
#include "framework/startup.h"
#include "framework/userinterface.h"
#include "framework/zavroot.h"
#include "shell/session.h"
#include "ui/application.h"
#include "ui/engineerrordialog.h"
#include "ui/errorhandler.h"
#include "ui/mainwindow.h"
#include "ui/qtuserinterface.h"

namespace {

bool HaveDisplay()
{
    return !qEnvironmentVariableIsEmpty("DISPLAY") ||
           !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
           !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
}

}  // namespace

int main(int argc, char **argv)
{
    if (!HaveDisplay()) {
        fprintf(stderr, "myradmin: no display; run it under Xvfb (xvfb-run) or with "
                        "QT_QPA_PLATFORM=offscreen.\n");
        return 2;
    }
    TMyrApplication app(argc, argv);
    // No display name: it would be appended to every dialog's title.
    QApplication::setApplicationName(QStringLiteral("MYR Administrator"));
    TQtUserInterface ui;
    SetCurrentUI(&ui);

    TUnitList units;
    AddDatabasesUnit(units);
    AddConfigUnit(units);
    AddAliasClassesUnit(units);
    try {
        units.Initialize();
    } catch (...) {
        HandleException(std::current_exception());
        return 1;
    }

    // The engine's questions (such as overwriting a file another program saved) reach the user.
    TInputReqClass inputRequests;
    int result = 0;
    TDbXMYRAdmin *root = nullptr;
    try {
        TDbExplorerForm *form = nullptr;
        root = StartUp(QApplication::arguments(), &form);
        form->show();
        result = app.exec();
        OfferDefaultConfigFile();
    } catch (...) {
        HandleException(std::current_exception());
        result = 1;
    }
    if (root)
        root->Release();
    TDbEngineErrorDlg::Uninstall();
    CloseDefaultSession();
    units.Finalize();
    SetCurrentUI(nullptr);
    return result;
}
