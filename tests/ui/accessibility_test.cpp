// The window and its dialogs as an accessibility client and a keyboard user meet them: every
// interactive control that shows has a name, the menus open by their mnemonics, Tab reaches
// every control of the window and comes back, and the pages change by key.
#include "tests/ui/windowtestenv.h"

#include "config/system.h"
#include "databases/databases.h"
#include "databases/db.h"
#include "shell/dbengineerror.h"
#include "ui/engineerrordialog.h"
#include "ui/errorhandler.h"
#include "ui/newdriverdialog.h"
#include "ui/propexplbox.h"
#include "ui/qtuserinterface.h"

#include <QAccessible>
#include <QAbstractItemView>
#include <QComboBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <functional>
#include <utility>
#include <vector>

namespace {

bool IsInteractive(QAccessible::Role role)
{
    switch (role) {
    case QAccessible::PushButton:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::ComboBox:
    case QAccessible::EditableText:
    case QAccessible::SpinBox:
    case QAccessible::Slider:
    case QAccessible::Dial:
    case QAccessible::PageTab:
    case QAccessible::PageTabList:
    case QAccessible::Tree:
    case QAccessible::List:
    case QAccessible::Table:
    case QAccessible::ToolBar:
    case QAccessible::StatusBar:
    case QAccessible::MenuBar:
    case QAccessible::MenuItem:
    case QAccessible::ButtonMenu:
    case QAccessible::ButtonDropDown:
    case QAccessible::ButtonDropGrid:
    case QAccessible::HotkeyField:
    case QAccessible::Link:
        return true;
    default:
        return false;
    }
}

// What a client would see as "unnamed": "role class objectName" of every shown interactive
// element without a name, below the widget. Rows of item views are looked at up to a few
// (the view itself must be named; its rows name themselves by their text).
QStringList UnnamedControls(QWidget *widget)
{
    QStringList unnamed;
    std::function<void(QAccessibleInterface *, int)> walk = [&](QAccessibleInterface *node,
                                                                int depth) {
        if (!node || depth > 40 || node->state().invisible)
            return;
        const QAccessible::Role role = node->role();
        if (IsInteractive(role) && node->text(QAccessible::Name).trimmed().isEmpty()) {
            QObject *object = node->object();
            unnamed << QStringLiteral("%1 %2 '%3'")
                           .arg(int(role))
                           .arg(QString::fromLatin1(object ? object->metaObject()->className()
                                                           : "(item)"),
                                object ? object->objectName() : QString());
        }
        const bool itemView =
            role == QAccessible::Tree || role == QAccessible::List || role == QAccessible::Table;
        const int count = node->childCount();
        for (int i = 0; i < count && (!itemView || i < 8); ++i)
            walk(node->child(i), depth + 1);
    };
    walk(QAccessible::queryAccessibleInterface(widget), 0);
    return unnamed;
}

std::string Listed(const QStringList &items)
{
    return items.join(QStringLiteral("; ")).toStdString();
}

class AccessibilityTest : public TWindowTest {
protected:
    // Shows a modal form of the real widget interface and lists its unnamed controls.
    QStringList UnnamedInForm(const std::function<void()> &show)
    {
        QStringList unnamed{QStringLiteral("(no form shown)")};
        WithRealForm(show, [&](QWidget *form) { unnamed = UnnamedControls(form); });
        return unnamed;
    }
};

TEST_F(AccessibilityTest, EveryControlOfTheWindowHasAName)
{
    Select(Alias(QStringLiteral("DEMO")));
    EXPECT_EQ(Listed(UnnamedControls(m_form)), "");
    // The other tree and a configuration node's pages.
    auto *trees = m_form->findChild<QTabWidget *>(QStringLiteral("Trees"));
    trees->setCurrentIndex(1);
    Settle();
    Select(Config());
    EXPECT_EQ(Listed(UnnamedControls(m_form)), "");
    // Every item of every menu (hidden ones keep their keys and need a name too).
    m_form->PrepareObjectMenu();
    QStringList unnamedItems;
    for (QMenu *menu : m_form->findChildren<QMenu *>()) {
        if (m_form->menuBar()->isAncestorOf(menu) && menu->accessibleName().isEmpty())
            unnamedItems << menu->objectName() + QStringLiteral(" (the menu)");
        for (QAction *action : menu->actions()) {
            if (!action->isSeparator() &&
                QString(action->text()).remove(QLatin1Char('&')).trimmed().isEmpty())
                unnamedItems << menu->objectName() + QLatin1Char('/') + action->objectName();
        }
    }
    EXPECT_EQ(Listed(unnamedItems), "");
}

TEST_F(AccessibilityTest, EveryControlOfTheDialogsHasAName)
{
    const std::vector<std::pair<const char *, std::function<void()>>> forms = {
        {"new alias",
         [this] {
             AdminForms(*m_context)
                 .NewAlias(TNewAliasRequest{{QStringLiteral("STANDARD"), QStringLiteral("ORACLE")},
                                            THelpContext{2030}});
         }},
        {"save as",
         [] {
             TSaveAsRequest request;
             request.ObjectName = QStringLiteral("DEMO");
             CurrentUI().SaveAs(request);
         }},
        {"about", [] { CurrentUI().About(); }},
        {"question",
         [] {
             ShowMessage(QStringLiteral("Confirm"), QStringLiteral("Delete DEMO?"),
                         TMsgButton::Ok | TMsgButton::Cancel, TMsgIcon::Confirmation);
         }},
    };
    for (const auto &[name, show] : forms)
        EXPECT_EQ(Listed(UnnamedInForm(show)), "") << name;
}

// The forms' drop-down lists are named by their labels, not by the item chosen (Qt's own combo
// box on this platform names itself by its current item), give that item as their value, and
// still open their list as a combo box does.
TEST_F(AccessibilityTest, DropDownListsAreNamedByTheirLabelsAndValuedByTheirItem)
{
    struct TSeen {
        QAccessible::Role Role = QAccessible::NoRole;
        QString Name, Value, ValueAfterDown, SecondItem;
        bool Opens = false;
    };
    const auto look = [](QComboBox *list) {
        TSeen seen;
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(list);
        if (!accessible)
            return seen;
        seen.Role = accessible->role();
        seen.Name = accessible->text(QAccessible::Name);
        seen.Value = accessible->text(QAccessible::Value);
        QTest::keyClick(list, Qt::Key_Down);
        seen.ValueAfterDown = accessible->text(QAccessible::Value);
        QAccessibleInterface *popup = accessible->childCount() > 0 ? accessible->child(0) : nullptr;
        if (popup && popup->childCount() > 1)
            seen.SecondItem = popup->child(1)->text(QAccessible::Name);
        if (QAccessibleActionInterface *actions = accessible->actionInterface()) {
            actions->doAction(QAccessibleActionInterface::showMenuAction());
            seen.Opens = list->view()->isVisible();
            list->hidePopup();
        }
        return seen;
    };

    TSeen newAlias;
    WithRealForm(
        [this] {
            AdminForms(*m_context)
                .NewAlias(TNewAliasRequest{{QStringLiteral("STANDARD"), QStringLiteral("ORACLE")},
                                           THelpContext{2030}});
        },
        [&](QWidget *form) { newAlias = look(form->findChild<QComboBox *>()); });
    TNewOdbcDriverRequest request;
    request.Drivers = {{QStringLiteral("Alpha"), {}}, {QStringLiteral("Beta"), {}}};
    TNewDriverDialog odbcForm(request);
    odbcForm.show();
    const TSeen odbcDriver =
        look(odbcForm.findChild<QComboBox *>(QStringLiteral("ComboODBCDriver")));

    const struct {
        const char *Form;
        const TSeen &Seen;
        const char *Name, *First, *Second;
    } cases[] = {
        {"new alias", newAlias, "Database Driver Name", "STANDARD", "ORACLE"},
        {"new ODBC driver", odbcDriver, "ODBC Driver Name", "Alpha", "Beta"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Form);
        EXPECT_EQ(c.Seen.Role, QAccessible::ComboBox);
        EXPECT_EQ(c.Seen.Name, QString::fromLatin1(c.Name));
        EXPECT_EQ(c.Seen.Value, QString::fromLatin1(c.First));
        EXPECT_EQ(c.Seen.ValueAfterDown, QString::fromLatin1(c.Second));
        EXPECT_EQ(c.Seen.SecondItem, QString::fromLatin1(c.Second));
        EXPECT_TRUE(c.Seen.Opens);
    }
}

TEST_F(AccessibilityTest, TheEngineErrorDialogNamesItsFieldsWithTheDetailsShown)
{
    TDbEngineErrorDlg::Install();
    QStringList unnamed{QStringLiteral("(dialog not shown)")};
    QTimer::singleShot(0, [&] {
        TDbEngineErrorDlg *dialog = TDbEngineErrorDlg::Instance();
        dialog->findChild<QPushButton *>(QStringLiteral("DetailsBtn"))->click();
        unnamed = UnnamedControls(dialog);
        dialog->accept();
    });
    HandleException(std::make_exception_ptr(EDBEngineError(
        {{0x2108, 0, QStringLiteral("first")}, {0x3E05, 1017, QStringLiteral("second")}})));
    EXPECT_EQ(Listed(unnamed), "");
}

// From the tree, Tab reaches the pages and the inspector; Ctrl+Tab leaves the inspector (Tab
// inside it moves between its value editor and its name search); going on with Tab comes back
// to the tree. Ctrl+Tab in the tree shows the other tree.
TEST_F(AccessibilityTest, TheKeyboardAloneReachesTheTreesPagesAndInspectorAndComesBack)
{
    Select(Alias(QStringLiteral("DEMO")));
    TExplorerTree *tree = DatabasesTree();
    tree->setFocus();
    Settle();
    TPropExplBox *box = Definition();
    const auto focus = [] { return QApplication::focusWidget(); };
    const auto press = [&](int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(focus() ? focus() : m_form, Qt::Key(key), modifiers);
        Settle();
    };
    int presses = 0;
    while (!box->isAncestorOf(focus()) && presses++ < 10)
        press(Qt::Key_Tab);
    ASSERT_TRUE(box->isAncestorOf(focus())) << "Tab never reached the inspector";
    press(Qt::Key_Tab);
    EXPECT_TRUE(box->isAncestorOf(focus())) << "Tab inside the inspector keeps the focus there";
    press(Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_FALSE(box->isAncestorOf(focus())) << "Ctrl+Tab leaves the inspector";
    presses = 0;
    while (focus() != tree && presses++ < 10)
        press(Qt::Key_Tab);
    EXPECT_EQ(focus(), tree) << "Tab never came back to the tree";

    // The other tree by key; it can be walked and expanded by key as well.
    auto *trees = m_form->findChild<QTabWidget *>(QStringLiteral("Trees"));
    press(Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(trees->currentIndex(), 1);
    TExplorerTree *config = Tree(QStringLiteral("Config"));
    config->setFocus();
    config->setCurrentIndex(IndexOf(Config()));
    press(Qt::Key_Right);
    EXPECT_TRUE(config->isExpanded(IndexOf(Config())));
    press(Qt::Key_Down);
    EXPECT_EQ(m_form->ShownObject()->Parent(), Config());
}

// Each menu of the menu bar opens by its own mnemonic (Alt and the letter).
TEST_F(AccessibilityTest, EveryMenuOpensByItsOwnMnemonic)
{
    QStringList letters;
    for (QAction *title : m_form->menuBar()->actions()) {
        if (!title->isVisible())
            continue;
        const QString text = title->text();
        const qsizetype amp = text.indexOf(QLatin1Char('&'));
        ASSERT_GE(amp, 0) << "no mnemonic in " << text.toStdString();
        const QChar letter = text.at(amp + 1).toUpper();
        EXPECT_FALSE(letters.contains(letter)) << "mnemonic used twice: " << text.toStdString();
        letters << letter;
        DatabasesTree()->setFocus();
        QTest::keyClick(m_form, Qt::Key(letter.unicode()), Qt::AltModifier);
        Settle();
        QWidget *popup = QApplication::activePopupWidget();
        EXPECT_TRUE(popup && popup == title->menu()) << "Alt+" << QString(letter).toStdString();
        if (popup)
            popup->close();
        Settle();
    }
    EXPECT_GE(letters.size(), 4);
}

}  // namespace

namespace {

// Not run by default: the host of scripts/check-window-atspi.sh. Shows the window with DEMO
// selected, titled "Window host", until the file MYR_ATSPI_DONE_FILE appears or
// MYR_ATSPI_HOLD_SECONDS pass, while an AT-SPI client reads its accessible tree; writes what
// the client must find there (status text, tabs) as JSON to MYR_ATSPI_EXPECT_FILE.
TEST_F(AccessibilityTest, DISABLED_AtSpiWindowHost)
{
    const int seconds = qEnvironmentVariableIntValue("MYR_ATSPI_HOLD_SECONDS");
    if (seconds <= 0)
        GTEST_SKIP() << "MYR_ATSPI_HOLD_SECONDS is not set";
    const QString done = qEnvironmentVariable("MYR_ATSPI_DONE_FILE");
    Select(Alias(QStringLiteral("DEMO")));
    m_form->setWindowTitle(QStringLiteral("Window host"));
    // The status bar shows a row's description, as when the keyboard enters the inspector (a
    // display without a window manager may never make the window active).
    m_form->SetStatusText(Definition()->CurrentProperty()->GetDescription());
    DatabasesTree()->setFocus();
    Settle();
    // What the client must find: the status bar's text as its description, and the tabs that
    // show (the pages DEMO is not offered are no tabs at all).
    if (const QString expect = qEnvironmentVariable("MYR_ATSPI_EXPECT_FILE"); !expect.isEmpty()) {
        QJsonArray tabs;
        for (QTabBar *bar : m_form->findChildren<QTabBar *>()) {
            for (int i = 0; bar->isVisibleTo(m_form) && i < bar->count(); ++i)
                tabs.append(QString(bar->tabText(i)).remove(QLatin1Char('&')));
        }
        ASSERT_FALSE(StatusText().isEmpty());
        QFile file(expect);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QJsonDocument(QJsonObject{{QStringLiteral("status"), StatusText()},
                                             {QStringLiteral("tabs"), tabs}})
                       .toJson());
    }
    QElapsedTimer held;
    held.start();
    while (held.elapsed() < seconds * 1000 && (done.isEmpty() || !QFile::exists(done)))
        QApplication::processEvents(QEventLoop::AllEvents, 50);
}

}  // namespace

namespace {

// What a screen reader is told: the status bar's text, the tabs that really show, the
// inspector's name search when the keyboard enters it.
class ScreenReaderTest : public AccessibilityTest {
protected:
    static QString Text(QObject *object, QAccessible::Text kind)
    {
        QAccessibleInterface *node = QAccessible::queryAccessibleInterface(object);
        return node ? node->text(kind) : QString();
    }
};

TEST_F(ScreenReaderTest, TheStatusBarTextIsReadAsTheBarsDescription)
{
    Select(Databases());
    ASSERT_FALSE(StatusText().isEmpty());
    EXPECT_EQ(Text(m_form->statusBar(), QAccessible::Description), StatusText());
    EXPECT_EQ(Text(m_form->statusBar(), QAccessible::Name), QStringLiteral("Status"));
}

TEST_F(ScreenReaderTest, OnlyTheShownPagesAreVisibleTabs)
{
    Select(Alias(QStringLiteral("DEMO")));
    auto *pages = m_form->findChild<QTabWidget *>(QStringLiteral("InfoPages"));
    QAccessibleInterface *bar = QAccessible::queryAccessibleInterface(pages->tabBar());
    ASSERT_NE(bar, nullptr);
    QStringList shown;
    for (int i = 0; i < bar->childCount(); ++i) {
        QAccessibleInterface *tab = bar->child(i);
        if (tab && tab->role() == QAccessible::PageTab && !tab->state().invisible)
            shown << tab->text(QAccessible::Name);
    }
    EXPECT_EQ(shown, QStringList{"Definition"});
}

// The overlay that takes the keyboard in the inspector says what it is and where it stands.
TEST_F(ScreenReaderTest, TheNameSearchSaysWhatItIsAndWhereItStands)
{
    Select(Alias(QStringLiteral("DEMO")));
    TPropExplBox *box = Definition();
    box->SetCurrentIndex(0);
    m_form->activateWindow();
    box->Selection()->setFocus(Qt::TabFocusReason);
    Settle();
    ASSERT_EQ(QApplication::focusWidget(), box->Selection());
    EXPECT_EQ(Text(box->Selection(), QAccessible::Name), QStringLiteral("Property name search"));
    EXPECT_EQ(Text(box->Selection(), QAccessible::Description), QStringLiteral("Type: STANDARD"));
}

}  // namespace
