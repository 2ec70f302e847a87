// MYR Administrator: start-up, message loop and shutdown.

#include "app/startup.h"
#include "config/adminstart.h"
#include "framework/userinterface.h"
#include "ui/application.h"
#include "ui/connectiontestdialog.h"
#include "ui/engineerrordialog.h"
#include "ui/errorhandler.h"
#include "ui/mainwindow.h"
#include "ui/qtuserinterface.h"

#include <cstdio>
#include <cstdlib>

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

    std::unique_ptr<TAdminContext> context;
    try {
        context = StartAdministrator(ui);
    } catch (...) {
        HandleException(std::current_exception());
        SetCurrentUI(nullptr);
        return 1;
    }

    // The window and the tree side by side: the window observes the root and goes first.
    std::unique_ptr<TDbExplorerForm> window;
    int result = 0;
    try {
        window = StartUp(*context, QApplication::arguments());
        window->show();
        result = app.exec();
        OfferDefaultConfigFile(*context);
    } catch (...) {
        HandleException(std::current_exception());
        result = 1;
    }
    window.reset();
    // A connection test still waits on its driver (the window, closed, did not wait for it):
    // settings and files are saved; end without unloading the engine under it, and without the
    // library teardown a driver blocked while it loads would hold up.
    if (TConnectionTestDialog::TestsRunning()) {
        std::fflush(nullptr);
        std::quick_exit(result);
    }
    context->ReleaseRoot();
    TDbEngineErrorDlg::Uninstall();
    context.reset();
    SetCurrentUI(nullptr);
    return result;
}
