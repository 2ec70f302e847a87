// Screenshots of the window on each tree, an alias selected, an open alias, the menus and the
// dialogs, at 1024x768 and 800x600, into the build tree (screenshots/), to be looked at.
#include "tests/ui/windowtestenv.h"

#include "config/system.h"
#include "databases/databases.h"
#include "databases/db.h"
#include "framework/explorelist.h"
#include "ui/qtuserinterface.h"

#include <QDialog>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>

namespace {

// Fixture that adds the two grabbing helpers used only by the screenshot test; everything else
// comes from TWindowTest.
class ScreenshotTest : public TWindowTest {
protected:
    // Shows a modal form of the real widget interface, grabs it and closes it.
    void ShotOfForm(const QString &name, const std::function<void()> &show)
    {
        // WithRealForm reports false when no modal widget was up when its timer fired, so a dialog
        // that never opened is reported under the shot's name.
        const bool grabbed = WithRealForm(show, [&](QWidget *form) { Shot(form, name); });
        EXPECT_TRUE(grabbed) << name.toStdString();
    }
    void ShotOfMenu(QMenu *menu, const QString &name)
    {
        // The popup opens at a fixed point inside the window, then events settle so the menu is
        // laid out before the grab; hiding it afterwards keeps it out of the next shot.
        menu->popup(m_form->mapToGlobal(QPoint(20, 20)));
        Settle();
        Shot(menu, name);
        menu->hide();
    }
};

TEST_F(ScreenshotTest, WindowTreesMenusAndDialogs)
{
    TDb *demo = Alias(QStringLiteral("DEMO"));
    // Each pass takes the same shots at one size, and the suffix names them, e.g. "alias-800x600".
    for (const QSize size : {QSize(1024, 768), QSize(800, 600)}) {
        const QString suffix = QStringLiteral("-%1x%2").arg(size.width()).arg(size.height());
        m_form->resize(size);
        // Each pass starts on the first tab, wherever the previous pass's Config shots left the
        // window.
        m_form->findChild<QTabWidget *>(QStringLiteral("Trees"))->setCurrentIndex(0);
        Select(Databases());
        Shot(m_form, QStringLiteral("databases") + suffix);
        Select(demo);
        Shot(m_form, QStringLiteral("alias") + suffix);
        m_form->OpenOrClose();
        Settle();
        EXPECT_TRUE(demo->IsOpen());
        Shot(m_form, QStringLiteral("alias-open") + suffix);
        // The second toggle closes DEMO again, so the next pass and the menus start from a closed
        // alias.
        m_form->OpenOrClose();
        Settle();

        TExploreObject *drivers = Child(Config(), QStringLiteral("Drivers"));
        TExploreObject *native = Child(drivers, QStringLiteral("Native"));
        // Takes the first native driver, so the configuration needs at least one.
        TExploreObject *driver = native->Children()->Item(0);
        TExplorerTree *tree = Tree(QStringLiteral("Config"));
        // Each ancestor is expanded in turn so the selected driver row is visible in the shot.
        tree->expand(IndexOf(Config()));
        tree->expand(IndexOf(drivers));
        tree->expand(IndexOf(native));
        Select(driver);
        Shot(m_form, QStringLiteral("config-driver") + suffix);
        TExploreObject *system = Child(Config(), QStringLiteral("System"));
        tree->expand(IndexOf(system));
        Select(Child(system, QStringLiteral("INIT")));
        Shot(m_form, QStringLiteral("config-init") + suffix);
    }
    // Menus and dialogs are shot once, at the larger size only.
    m_form->resize(1024, 768);
    m_form->findChild<QTabWidget *>(QStringLiteral("Trees"))->setCurrentIndex(0);
    Select(demo);
    m_form->PrepareObjectMenu();
    for (const char *name : {"MObject", "MEdit", "MView", "MOptions", "MHelp"}) {
        auto *menu = m_form->findChild<QMenu *>(QString::fromLatin1(name));
        ASSERT_NE(menu, nullptr) << name;
        // Runs the menu's aboutToShow handlers before the popup, so the items they set up are in
        // place for the grab.
        emit menu->aboutToShow();
        ShotOfMenu(menu, QStringLiteral("menu-") + QString::fromLatin1(name));
    }
    ShotOfMenu(m_form->ContextMenu(), QStringLiteral("menu-context"));

    // This dialog goes through AdminForms and the rest through CurrentUI(), which WithRealForm has
    // switched to the real widget interface for the duration of the call.
    ShotOfForm(QStringLiteral("dialog-newalias"), [this] {
        AdminForms(*m_context)
            .NewAlias(TNewAliasRequest{{QStringLiteral("STANDARD"), QStringLiteral("ORACLE")},
                                       THelpContext{2030}});
    });
    ShotOfForm(QStringLiteral("dialog-saveas"), [] {
        TSaveAsRequest request;
        request.ObjectName = QStringLiteral("DEMO");
        CurrentUI().SaveAs(request);
    });
    ShotOfForm(QStringLiteral("dialog-about"), [] { CurrentUI().About(); });
    ShotOfForm(QStringLiteral("dialog-question"), [] {
        ShowMessage(QStringLiteral("Confirm"), QStringLiteral("Delete DEMO?"),
                    TMsgButton::Ok | TMsgButton::Cancel, TMsgIcon::Confirmation);
    });
}

}  // namespace
