// MYR Administrator: start-up, message loop and shutdown.

#include "app/startup.h"
#include "config/configunit.h"
#include "databases/aliasclasses.h"
#include "databases/databases.h"
#include "databases/databasesunit.h"
#include "framework/errors.h"
#include "framework/explorelist.h"
#include "framework/startup.h"
#include "framework/userinterface.h"
#include "framework/zavroot.h"
#include "shell/session.h"
#include "ui/errorhandler.h"
#include "ui/mainwindow.h"
#include "ui/qtuserinterface.h"

#include <QApplication>
#include <QFileInfo>

namespace {

const QString kTitle = QStringLiteral("MYR Administrator");

bool HaveDisplay()
{
    return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
           || !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
}

}  // namespace

int main(int argc, char **argv)
{
    if (!HaveDisplay()) {
        fprintf(stderr, "myradmin: no display; run it under Xvfb (xvfb-run) or with QT_QPA_PLATFORM=offscreen.\n");
        return 2;
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(kTitle);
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

    int result = 0;
    TDbXMYRAdmin *root = nullptr;
    try {
        root = TExploreObject::New<TDbXMYRAdmin>(nullptr);
        // The first access builds the trees and starts the engine.
        if (auto *databases = static_cast<TDatabases *>(root->Children()->FindByClass(ClassOf<TDatabases>())))
            databases->SetViewMask(ReadViewMode());
        auto window = std::make_unique<TDbExplorerForm>(QApplication::arguments());
        TDbExplorerForm *form = window.get();
        root->SetForm(std::move(window));

        const QStringList args = QApplication::arguments();
        const QString chosen = ChooseConfigFile(args);
        const QString active = ActiveConfigFile();
        form->setWindowTitle(kTitle + QStringLiteral("  ") + active);
        QApplication::setApplicationDisplayName(form->windowTitle());
        if (active.isEmpty() && !chosen.isEmpty() && QFileInfo::exists(chosen))
            ReportUnusableConfigFile(chosen);
        if (chosen.compare(active, Qt::CaseInsensitive) != 0 || !QFileInfo::exists(active))
            ShowMessage(QStringLiteral("File Not Found"),
                        QStringLiteral("System configuration file not found.  System defaults are in use."),
                        TMsgButton::Ok, TMsgIcon::Warning);
        TDbExplorerForm::Guarded([] { MarkOleDbDrivers(); });
        form->show();
        result = app.exec();
        OfferDefaultConfigFile();
    } catch (...) {
        HandleException(std::current_exception());
        result = 1;
    }
    if (root)
        root->Release();
    CloseDefaultSession();
    units.Finalize();
    SetCurrentUI(nullptr);
    return result;
}
