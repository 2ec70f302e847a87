// The program's forms and choosers as the user meets them: run from the window's menus
// through the widget user interface, driven by keys and mouse, on the real engine, the real
// ODBC driver manager and the real configuration file.
#include "tests/ui/windowtestenv.h"

#include "config/cfgfiles.h"
#include "config/enginekey.h"
#include "config/newodbcdriver.h"
#include "config/verinfo.h"
#include "config/system.h"
#include "databases/databases.h"
#include "databases/db.h"
#include "ui/explorermodel.h"
#include "ui/helptopics.h"
#include "ui/helpwindow.h"
#include "ui/newdriverdialog.h"
#include "ui/qtuserinterface.h"
#include "ui/verinfodialog.h"

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>

namespace {

// Runs check on the next modal window that opens (a form, a chooser or a message box). A
// window that does not come within five seconds fails the test; one that check leaves open
// is closed, so that a failing check never hangs the test.
void OnNextModal(const std::function<void(QWidget *)> &check)
{
    // The modal already on show, if any, is remembered so that it is not taken for the new one.
    QWidget *before = QApplication::activeModalWidget();
    // Heap-allocated because OnNextModal returns long before the window opens. It polls every 20
    // ms, and 250 tries make the five seconds.
    auto *timer = new QTimer;
    auto tries = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [=] {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal || modal == before) {
            if (++*tries > 250) {
                timer->deleteLater();
                ADD_FAILURE() << "no modal window came";
            }
            return;
        }
        // Stopped and deleted on the first tick that finds a new modal, so check runs once.
        timer->stop();
        timer->deleteLater();
        // Keys go where the user's would: to the active window.
        modal->activateWindow();
        // The wait makes sure key events sent by check reach the modal and not the main window.
        EXPECT_TRUE(QTest::qWaitForWindowActive(modal)) << modal->windowTitle().toStdString();
        check(modal);
        // Still the active modal after check means check left it open; reject ends its loop, so
        // the code that opened it returns.
        if (QApplication::activeModalWidget() == modal && modal->isVisible()) {
            ADD_FAILURE() << "left open: " << modal->windowTitle().toStdString();
            if (auto *dialog = qobject_cast<QDialog *>(modal))
                dialog->reject();
        }
    });
    timer->start(20);
}

// Answers the next message box with the button whose text is button, recording its text.
void AnswerNextBox(QString *text, const QString &button)
{
    // The poll must be armed before the action that opens the box, and text must outlive that box.
    OnNextModal([=](QWidget *modal) {
        auto *box = qobject_cast<QMessageBox *>(modal);
        ASSERT_NE(box, nullptr) << modal->metaObject()->className();
        *text = box->text();
        // Buttons are matched by exact caption, mnemonic ampersand included, as in "&Yes".
        for (QAbstractButton *b : box->buttons()) {
            if (b->text() == button) {
                QTest::mouseClick(b, Qt::LeftButton);
                return;
            }
        }
        // With no matching button, the box is rejected so that its modal loop still ends.
        ADD_FAILURE() << "no button " << button.toStdString();
        box->reject();
    });
}

// Finds a child of type T by object name; a missing control is recorded as a failure, but null is
// still returned.
template<typename T>
T *Control(QWidget *form, const char *name)
{
    auto *control = form->findChild<T *>(QString::fromLatin1(name));
    EXPECT_NE(control, nullptr) << "no control " << name;
    return control;
}

void Click(QWidget *form, const char *button)
{
    QTest::mouseClick(Control<QAbstractButton>(form, button), Qt::LeftButton);
}

// A title and a close button, no minimise or maximise button.
void ExpectDialogBorder(QWidget *form)
{
    // Checks only the window hints: no minimise or maximise button, and a close button.
    const Qt::WindowFlags flags = form->windowFlags();
    EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
}

class FormsTest : public TWindowTest {
protected:
    // The widget interface replaces the test one for each test, so menu commands open real forms;
    // TearDown restores the previous one before the base teardown and closes the help window if a
    // test left it visible.
    void SetUp() override
    {
        TWindowTest::SetUp();
        m_previousUI = UseUI(&m_qtUI);
    }
    void TearDown() override
    {
        UseUI(m_previousUI);
        if (THelpWindow *help = THelpWindow::Instance(); help->isVisible())
            help->close();
        TWindowTest::TearDown();
    }

    // Runs the item of the Object menu with this caption on the selected node, as the menu
    // lists it when it opens.
    void RunMenuItem(const QString &caption)
    {
        // Emitting aboutToShow by hand lets the menu set up its items as it would on opening,
        // without showing the popup.
        auto *menu = m_form->findChild<QMenu *>(QStringLiteral("MObject"));
        emit menu->aboutToShow();
        for (QAction *item : menu->actions()) {
            if (item->text() == caption) {
                // Inside a void member, ASSERT returns only from RunMenuItem; the calling test
                // goes on.
                ASSERT_TRUE(item->isEnabled()) << caption.toStdString();
                item->trigger();
                Settle();
                return;
            }
        }
        ADD_FAILURE() << "no item " << caption.toStdString();
    }

    TExploreObject *OdbcDrivers()
    {
        // The ODBC node sits under Drivers under the configuration root.
        return Child(Child(Config(), QStringLiteral("Drivers")), QStringLiteral("ODBC"));
    }

    static std::optional<std::string> EngineValue(const char *name)
    {
        // nullopt when the engine key cannot be opened, as well as when the value is missing.
        const auto key = OpenEngineKey(myr::RegAccess::Read);
        return key ? key->ReadString(name) : std::nullopt;
    }
    static void SetEngineValue(const char *name, const char *value)
    {
        auto key = OpenEngineKey(myr::RegAccess::Write);
        // On failure this returns from SetEngineValue only, before any write.
        ASSERT_TRUE(key);
        key->WriteString(name, value);
    }

    QByteArray MachineHive() const
    {
        // The raw bytes of the machine hive file, or empty when it cannot be read; comparing two
        // snapshots shows whether anything was written at all.
        QFile file(m_hives.MachineFile());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    TQtUserInterface m_qtUI;
    TUserInterface *m_previousUI = nullptr;
};

TEST_F(FormsTest, OptionsShowsTheStoredChoicesCancelKeepsThemAndOkWritesThemBack)
{
    // These stored values must show as Rad16and32 checked, with Persistent and Virtual ticked and
    // Session cleared.
    SetEngineValue("SaveConfig", "WIN31");
    SetEngineValue("ViewMode", "PV");
    Select(Alias(QStringLiteral("DEMO")));
    // Snapshot taken so the test can show that Escape leaves the hive file byte for byte as it
    // was.
    const QByteArray hiveBefore = MachineHive();

    bool shown = false;
    OnNextModal([&](QWidget *form) {
        shown = true;
        EXPECT_EQ(form->windowTitle(), QStringLiteral("Options"));
        ExpectDialogBorder(form);
        EXPECT_TRUE(Control<QRadioButton>(form, "Rad16and32")->isChecked());
        EXPECT_FALSE(Control<QRadioButton>(form, "Rad32only")->isChecked());
        EXPECT_FALSE(Control<QCheckBox>(form, "ChkSession")->isChecked());
        EXPECT_TRUE(Control<QCheckBox>(form, "ChkPersistent")->isChecked());
        EXPECT_TRUE(Control<QCheckBox>(form, "ChkVirtual")->isChecked());
        EXPECT_EQ(Control<QPushButton>(form, "BtnHelp")->text(), QStringLiteral("&Help"));
        Shot(form, QStringLiteral("form-options"));
        // The choices are changed before Escape, so an unchanged hive proves that cancelling
        // discards them.
        Click(form, "Rad32only");
        Click(form, "ChkSession");
        QTest::keyClick(form, Qt::Key_Escape);
    });
    RunMenuItem(QStringLiteral("Op&tions..."));
    ASSERT_TRUE(shown);
    EXPECT_EQ(EngineValue("SaveConfig"), "WIN31");
    EXPECT_EQ(EngineValue("ViewMode"), "PV");
    EXPECT_EQ(MachineHive(), hiveBefore);

    // Keys only: Alt+9 picks "Windows &95/NT only", Alt+S ticks Session, Tab to Virtual and
    // Space clears it, Enter presses OK.
    shown = false;
    OnNextModal([&](QWidget *form) {
        shown = true;
        // Keys go to the focused widget, as the user's would.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_9, Qt::AltModifier);
        // A mnemonic clicks the button the way a mouse would, a moment later.
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return Control<QRadioButton>(form, "Rad32only")->isChecked(); }));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_S, Qt::AltModifier);
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return Control<QCheckBox>(form, "ChkSession")->isChecked(); }));
        // The mnemonic also moves focus to Session, and two Tabs from there reach Virtual.
        EXPECT_EQ(QApplication::focusWidget(), Control<QCheckBox>(form, "ChkSession"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), Control<QCheckBox>(form, "ChkVirtual"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        EXPECT_FALSE(Control<QCheckBox>(form, "ChkVirtual")->isChecked());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    });
    RunMenuItem(QStringLiteral("Op&tions..."));
    ASSERT_TRUE(shown);
    // OK writes the new choices: WIN32, and "SP" for Session and Persistent, the same two modes
    // the view mask checks below.
    EXPECT_EQ(EngineValue("SaveConfig"), "WIN32");
    EXPECT_EQ(EngineValue("ViewMode"), "SP");
    // The engine's hive file on disk holds the new values, and the trees show the new modes.
    const QByteArray hive = MachineHive();
    EXPECT_TRUE(hive.contains("\"SaveConfig\"=\"WIN32\"")) << hive.constData();
    EXPECT_TRUE(hive.contains("\"ViewMode\"=\"SP\"")) << hive.constData();
    EXPECT_EQ(CurrentViewMask(*m_context),
              TConfigModes(TConfigMode::Session | TConfigMode::Persistent));
}

TEST_F(FormsTest, VersionInformationShowsTheWholeGridUncutAndCopiesASelectedRange)
{
    TExploreObject *demo = Alias(QStringLiteral("DEMO"));
    Select(demo);
    // The expected grid comes from the same FillGrid the form uses. Row 0 holds the headers, so
    // the widget has one row fewer than expected.
    const QList<QStringList> expected =
        TVerInfoForm::FillGrid(BuildVersionFileList(demo), TVerInfoForm::EngineDirectory());
    bool shown = false;
    OnNextModal([&](QWidget *form) {
        shown = true;
        EXPECT_EQ(form->windowTitle(), QStringLiteral("MYR Version Information"));
        ExpectDialogBorder(form);
        auto *grid = Control<QTableWidget>(form, "StringGrid1");
        ASSERT_EQ(grid->columnCount(), 5);
        ASSERT_EQ(grid->rowCount(), expected.size() - 1);
        for (int c = 0; c < 5; ++c) {
            EXPECT_EQ(grid->horizontalHeaderItem(c)->text(), expected[0][c]);
            // Columns may grow past their ColumnWidths minimum so that longer text fits, but never
            // shrink below it.
            EXPECT_GE(grid->columnWidth(c), TVerInfoForm::ColumnWidths[c]);
        }
        EXPECT_EQ(grid->item(0, 0)->text(), QStringLiteral("libvelko32.so.4"));
        for (int r = 0; r < grid->rowCount(); ++r) {
            for (int c = 0; c < 5; ++c) {
                const QString text = grid->item(r, c)->text();
                EXPECT_EQ(text, expected[r + 1][c]) << r << "," << c;
                // Nothing is cut: every text fits its column.
                EXPECT_LE(grid->fontMetrics().horizontalAdvance(text), grid->columnWidth(c) - 4)
                    << text.toStdString();
            }
        }
        EXPECT_GE(grid->rowHeight(0), grid->fontMetrics().height());
        Shot(form, QStringLiteral("form-version-information"));

        // A range of cells: click one corner, shift-click the other, Ctrl+C.
        const QRect first = grid->visualRect(grid->model()->index(0, 0));
        const QRect last = grid->visualRect(grid->model()->index(1, 1));
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, first.center());
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::ShiftModifier, last.center());
        QTest::keyClick(grid, Qt::Key_C, Qt::ControlModifier);
        EXPECT_EQ(QGuiApplication::clipboard()->text(), expected[1][0] + u'\t' + expected[1][1] +
                                                            u'\n' + expected[2][0] + u'\t' +
                                                            expected[2][1]);

        // Help opens the form's own topic. The help window is closed before Escape so the key
        // reaches the grid's dialog.
        Click(form, "BtnHelp");
        EXPECT_TRUE(THelpWindow::Instance()->isVisible());
        EXPECT_EQ(THelpWindow::Instance()->Browser()->source(),
                  HelpUrl(HelpTopicOf(VerInfoHelp::Form)));
        THelpWindow::Instance()->close();
        QTest::keyClick(grid, Qt::Key_Escape);
    });
    RunMenuItem(QStringLiteral("&Version Information..."));
    EXPECT_TRUE(shown);
}

TEST_F(FormsTest, NewOdbcDriverRefusesBadNamesInPlaceAndCreatesTheDriverAndChosenAliases)
{
    // Read from the real ODBC driver manager; the test needs at least one driver, and the form
    // starts on the first one.
    const QList<TOdbcDriverEntry> odbc = ReadOdbcDrivers();
    ASSERT_FALSE(odbc.isEmpty());
    Select(OdbcDrivers());
    const QStringList driversBefore = ChildNames(OdbcDrivers());
    // Snapshot to show that Cancel leaves the configuration file untouched.
    const QByteArray fileBefore = m_dir.ReadFile(QStringLiteral("MYR.CFG"));

    // Cancel creates nothing.
    bool shown = false;
    OnNextModal([&](QWidget *form) {
        shown = true;
        // A name is typed before Cancel so the test covers a filled-in form being discarded.
        QTest::keyClicks(Control<QLineEdit>(form, "DriverName"), QStringLiteral("GONE"));
        Click(form, "BtnCancel");
    });
    Command(QStringLiteral("MNew"))->trigger();
    Settle();
    ASSERT_TRUE(shown);
    EXPECT_EQ(ChildNames(OdbcDrivers()), driversBefore);
    EXPECT_EQ(m_dir.ReadFile(QStringLiteral("MYR.CFG")), fileBefore);

    const struct {
        const char *Typed;
        const char *Message;
    } refused[] = {{"", "Please specify driver name."},
                   {"paradox", "Duplicate driver name."},
                   {"Standard", "Duplicate driver name."}};
    // Each refused name opens a message box that is answered with OK, after which the form must
    // still be up and modal; then a valid name is accepted.
    shown = false;
    OnNextModal([&](QWidget *form) {
        shown = true;
        EXPECT_EQ(form->windowTitle(), QStringLiteral("New ODBC Driver"));
        ExpectDialogBorder(form);
        auto *name = Control<QLineEdit>(form, "DriverName");
        auto *combo = Control<QComboBox>(form, "ComboODBCDriver");
        auto *list = Control<QListWidget>(form, "ListDSN");
        EXPECT_EQ(QApplication::focusWidget(), name);
        QStringList names;
        for (int i = 0; i < combo->count(); ++i)
            names << combo->itemText(i);
        // The combo must list the same names that a TNewDriverForm built from the same entries
        // gives.
        EXPECT_EQ(names, TNewDriverForm(odbc).DriverNames());
        EXPECT_EQ(combo->currentIndex(), 0);
        QStringList sources;
        for (int i = 0; i < list->count(); ++i)
            sources << list->item(i)->text();
        EXPECT_EQ(sources, odbc.first().DataSources);
        Shot(form, QStringLiteral("form-new-odbc-driver"));

        for (const auto &c : refused) {
            SCOPED_TRACE(c.Typed);
            name->clear();
            QTest::keyClicks(name, QString::fromLatin1(c.Typed));
            // Armed before the click, because the box opens modally inside the click.
            QString message;
            AnswerNextBox(&message, QStringLiteral("OK"));
            Click(form, "BtnOK");
            EXPECT_EQ(message, QString::fromLatin1(c.Message));
            EXPECT_TRUE(form->isVisible());
            EXPECT_EQ(QApplication::activeModalWidget(), form);
        }
        name->clear();
        QTest::keyClicks(name, QStringLiteral("SQLITEBR"));
        // The row of the "Orders" data source; picking it asks the form to create an alias for it.
        const int orders = int(odbc.first().DataSources.indexOf(QStringLiteral("Orders")));
        ASSERT_GE(orders, 0);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualItemRect(list->item(orders)).center());
        EXPECT_TRUE(list->item(orders)->isSelected());
        // Return in the name field presses OK as the default button.
        QTest::keyClick(name, Qt::Key_Return);
    });
    Command(QStringLiteral("MNew"))->trigger();
    Settle();
    ASSERT_TRUE(shown);
    EXPECT_TRUE(ChildNames(OdbcDrivers()).contains(QStringLiteral("SQLITEBR")));
    // The new driver records its ODBC driver name, and the chosen data source becomes an alias of
    // the new driver type with its DSN set.
    EXPECT_EQ(
        File().Value(QStringLiteral("\\DRIVERS\\SQLITEBR\\INIT"), QStringLiteral("ODBC DRIVER")),
        odbc.first().Name);
    EXPECT_EQ(
        File().Value(QStringLiteral("\\DATABASES\\Orders\\DB OPEN"), QStringLiteral("ODBC DSN")),
        QStringLiteral("Orders"));
    EXPECT_EQ(File().Value(QStringLiteral("\\DATABASES\\Orders\\DB INFO"), QStringLiteral("TYPE")),
              QStringLiteral("SQLITEBR"));
}

TEST_F(FormsTest, ConfigurationChoosersOfferTheFilterAndHelpAndSaveAsStoresTheTypedName)
{
    Select(Alias(QStringLiteral("DEMO")));
    // An empty lower-case file beside MYR.CFG, for the listing check inside the chooser.
    m_dir.WriteFile(QStringLiteral("other.cfg"), QByteArray());
    const QString before = ActiveConfigFile(*m_context);
    const QString title = m_form->windowTitle();

    // Open, cancelled: nothing changes.
    bool shown = false;
    OnNextModal([&](QWidget *modal) {
        shown = true;
        auto *chooser = qobject_cast<QFileDialog *>(modal);
        ASSERT_NE(chooser, nullptr);
        EXPECT_EQ(chooser->windowTitle(), QStringLiteral("Open"));
        EXPECT_EQ(chooser->nameFilters(), QStringList{"Configuration files (*.CFG)"});
        EXPECT_EQ(chooser->directory().absolutePath(), m_dir.Path());
        EXPECT_EQ(chooser->fileMode(), QFileDialog::ExistingFile);
        EXPECT_NE(chooser->findChild<QPushButton *>(QStringLiteral("BtnHelp")), nullptr);
        // The filter finds configuration files whatever the letter case of their names.
        auto *list = chooser->findChild<QListView *>(QStringLiteral("listView"));
        ASSERT_NE(list, nullptr);
        const auto listed = [list] {
            QStringList names;
            for (int r = 0; r < list->model()->rowCount(list->rootIndex()); ++r)
                names << list->model()->index(r, 0, list->rootIndex()).data().toString();
            return names;
        };
        // The file dialog fills its list asynchronously, so the test waits for the entry to
        // appear.
        EXPECT_TRUE(QTest::qWaitFor([&] { return listed().contains(QStringLiteral("other.cfg")); }))
            << listed().join(u',').toStdString();
        EXPECT_TRUE(listed().contains(QStringLiteral("MYR.CFG")));
        Shot(chooser, QStringLiteral("chooser-open-configuration"));
        // The second shot records the chooser's layout at a smaller size.
        chooser->resize(760, 520);
        Shot(chooser, QStringLiteral("chooser-open-configuration-small"));
        QTest::keyClick(chooser, Qt::Key_Escape);
    });
    RunMenuItem(QStringLiteral("O&pen Configuration..."));
    ASSERT_TRUE(shown);
    EXPECT_EQ(ActiveConfigFile(*m_context), before);
    EXPECT_EQ(m_form->windowTitle(), title);

    // Save As: the typed name gets the extension, the file is written and is in use.
    shown = false;
    OnNextModal([&](QWidget *modal) {
        shown = true;
        auto *chooser = qobject_cast<QFileDialog *>(modal);
        ASSERT_NE(chooser, nullptr);
        EXPECT_EQ(chooser->acceptMode(), QFileDialog::AcceptSave);
        EXPECT_EQ(chooser->defaultSuffix(), QStringLiteral("CFG"));
        auto *name = chooser->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(name, nullptr);
        Shot(chooser, QStringLiteral("chooser-save-configuration"));
        // A folder that does not exist is refused and the chooser stays.
        QString refused;
        // "nowhere/copy" is refused and the chooser stays. The message must name the full path of
        // the missing folder.
        AnswerNextBox(&refused, QStringLiteral("OK"));
        QTest::keyClicks(name, QStringLiteral("nowhere/copy"));
        QTest::keyClick(name, Qt::Key_Return);
        EXPECT_TRUE(refused.contains(QStringLiteral("The path does not exist.")))
            << refused.toStdString();
        EXPECT_TRUE(refused.contains(m_dir.FilePath(QStringLiteral("nowhere"))));
        EXPECT_TRUE(chooser->isVisible());
        name->clear();
        QTest::keyClicks(name, QStringLiteral("copy"));
        // The chooser's default suffix turns "copy" into copy.CFG in the current folder.
        QTest::keyClick(name, Qt::Key_Return);
    });
    RunMenuItem(QStringLiteral("Save As Con&figuration..."));
    ASSERT_TRUE(shown);
    const QString copy = m_dir.FilePath(QStringLiteral("copy.CFG"));
    EXPECT_EQ(ActiveConfigFile(*m_context), copy);
    // The window heard of the new file through its root: the caption names it, and the rebuilt
    // display shows the first node of the tree.
    EXPECT_TRUE(m_form->windowTitle().endsWith(QStringLiteral("  ") + copy))
        << m_form->windowTitle().toStdString();
    ASSERT_NE(m_form->CurrentTree(), nullptr);
    EXPECT_EQ(m_form->ActiveObject(), m_form->CurrentTree()->Model()->Top());
    // The saved copy is read back on its own to show that it holds the aliases, DEMO among them.
    EXPECT_TRUE(TCfgFileView(copy)
                    .Children(QStringLiteral("\\DATABASES"))
                    .contains(QStringLiteral("DEMO")));
}

TEST_F(FormsTest, ThePathEditorTakesATypedNewFolderOnceTheUserAgreesAndCancelKeepsThePath)
{
    TExploreObject *demo = Alias(QStringLiteral("DEMO"));
    Select(demo);
    TPropExplBox *box = Definition();
    // Selects the PATH row and presses Ctrl+Return in its editor to open the chooser. An ASSERT in
    // here returns only from the lambda.
    const auto runPathEditor = [&] {
        int row = -1;
        for (int i = 0; i < box->Count(); ++i) {
            if (box->Item(i)->Name() == QLatin1String("PATH"))
                row = i;
        }
        ASSERT_GE(row, 0);
        box->SetCurrentIndex(row);
        box->Editor()->setFocus();
        QTest::keyClick(box->Editor(), Qt::Key_Return, Qt::ControlModifier);
        Settle();
    };
    // A PATH whose folder is gone: the chooser starts at the nearest folder that exists.
    const QString gone = DataDir() + QStringLiteral("/gone/deeper");
    EditValue(QStringLiteral("PATH"), gone);
    bool shown = false;
    OnNextModal([&](QWidget *modal) {
        shown = true;
        auto *chooser = qobject_cast<QFileDialog *>(modal);
        ASSERT_NE(chooser, nullptr);
        EXPECT_EQ(chooser->fileMode(), QFileDialog::Directory);
        EXPECT_EQ(chooser->directory().absolutePath(), DataDir());
        EXPECT_FALSE(chooser->testOption(QFileDialog::ReadOnly));  // offers "New Folder"
        EXPECT_NE(chooser->findChild<QPushButton *>(QStringLiteral("BtnHelp")), nullptr);
        Shot(chooser, QStringLiteral("chooser-directory"));
        QTest::keyClick(chooser, Qt::Key_Escape);
    });
    runPathEditor();
    ASSERT_TRUE(shown);
    // Escape keeps the typed path as it was and creates nothing.
    EXPECT_TRUE(Rows().contains(QStringLiteral("PATH=") + gone));
    EXPECT_FALSE(QFileInfo::exists(gone));

    const QString fresh = DataDir() + QStringLiteral("/fresh");
    QString question;
    shown = false;
    OnNextModal([&](QWidget *modal) {
        shown = true;
        auto *chooser = qobject_cast<QFileDialog *>(modal);
        ASSERT_NE(chooser, nullptr);
        auto *name = chooser->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(name, nullptr);
        name->clear();
        QTest::keyClicks(name, QStringLiteral("fresh"));
        // "&Yes" agrees to create the folder; the box is armed before Return, which asks the
        // question.
        AnswerNextBox(&question, QStringLiteral("&Yes"));
        QTest::keyClick(name, Qt::Key_Return);
    });
    runPathEditor();
    ASSERT_TRUE(shown);
    EXPECT_EQ(question, QStringLiteral("The specified directory does not exist. Create it?"));
    EXPECT_TRUE(QFileInfo(fresh).isDir());
    EXPECT_TRUE(Rows().contains(QStringLiteral("PATH=") + fresh))
        << Rows().join(u'|').toStdString();
    // The new PATH marks the alias as modified.
    EXPECT_EQ(demo->EditState(), ZaVEdit::Modified);
}

TEST_F(FormsTest, ADirectoryChooserWithoutCreatingRefusesATypedFolderThatDoesNotExist)
{
    // CanCreate is false, so the chooser must hide or disable its new-folder button and refuse a
    // typed folder that does not exist.
    TDirectoryRequest request;
    request.Title = QStringLiteral("Select Directory");
    request.InitialDir = DataDir();
    request.CanCreate = false;
    request.HelpContext = THelpContext{4018};
    QString refused;
    bool shown = false;
    OnNextModal([&](QWidget *modal) {
        shown = true;
        auto *chooser = qobject_cast<QFileDialog *>(modal);
        ASSERT_NE(chooser, nullptr);
        EXPECT_EQ(chooser->windowTitle(), QStringLiteral("Select Directory"));
        auto *newFolder = chooser->findChild<QWidget *>(QStringLiteral("newFolderButton"));
        ASSERT_NE(newFolder, nullptr);
        EXPECT_FALSE(newFolder->isVisible() && newFolder->isEnabled());
        auto *name = chooser->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(name, nullptr);
        QTest::keyClicks(name, QStringLiteral("nope"));
        AnswerNextBox(&refused, QStringLiteral("OK"));
        QTest::keyClick(name, Qt::Key_Return);
        EXPECT_TRUE(chooser->isVisible());
        QTest::keyClick(name, Qt::Key_Escape);
    });
    // After the refusal and Escape, DirectoryName returns no folder.
    EXPECT_EQ(CurrentUI().DirectoryName(request), std::nullopt);
    EXPECT_TRUE(shown);
    EXPECT_FALSE(refused.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(DataDir() + QStringLiteral("/nope")));
}

// The form on lists of its own: two ODBC drivers, one without data sources, and none at all.
TEST(NewDriverDialog, SwitchingTheOdbcDriverReplacesTheDataSourcesAndDropsTheSelection)
{
    // TestApp is called first because this test has no window fixture to set up the application.
    TestApp();
    std::optional<TNewOdbcDriverAnswer> accepted;
    TNewOdbcDriverRequest request;
    // Alpha has two data sources and Beta has none, so switching drivers must empty and then
    // refill the list.
    request.Drivers = {{QStringLiteral("Alpha"), {QStringLiteral("a1"), QStringLiteral("a2")}},
                       {QStringLiteral("Beta"), {}}};
    // Returning true accepts the answer, so the dialog closes as accepted.
    request.Accept = [&](const TNewOdbcDriverAnswer &answer) {
        accepted = answer;
        return true;
    };
    TNewDriverDialog form(request);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    auto *combo = Control<QComboBox>(&form, "ComboODBCDriver");
    auto *list = Control<QListWidget>(&form, "ListDSN");
    // Selected items are marked with "*", so one list shows both the entries and the selection.
    const auto items = [list] {
        QStringList names;
        for (int i = 0; i < list->count(); ++i)
            names << list->item(i)->text() + (list->item(i)->isSelected() ? "*" : "");
        return names;
    };
    EXPECT_EQ(items(), (QStringList{"a1", "a2"}));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualItemRect(list->item(1)).center());
    EXPECT_EQ(items(), (QStringList{"a1", "a2*"}));
    QTest::keyClick(combo, Qt::Key_Down);
    EXPECT_EQ(combo->currentText(), QStringLiteral("Beta"));
    EXPECT_EQ(items(), QStringList());
    // Coming back to Alpha shows a1 and a2 again, with the earlier selection of a2 dropped.
    QTest::keyClick(combo, Qt::Key_Up);
    EXPECT_EQ(items(), (QStringList{"a1", "a2"}));

    QTest::keyClicks(Control<QLineEdit>(&form, "DriverName"), QStringLiteral("NEWBR"));
    Click(&form, "BtnOK");
    ASSERT_TRUE(accepted);
    EXPECT_EQ(accepted->DriverName, QStringLiteral("NEWBR"));
    EXPECT_EQ(accepted->OdbcDriver, QStringLiteral("Alpha"));
    // No data sources are passed on, because switching drivers dropped the selection.
    EXPECT_EQ(accepted->DataSources, QStringList());
    EXPECT_EQ(form.result(), QDialog::Accepted);

    // Without ODBC drivers the form still answers, with an empty ODBC driver name.
    request.Drivers.clear();
    TNewDriverDialog empty(request);
    empty.show();
    QTest::keyClicks(Control<QLineEdit>(&empty, "DriverName"), QStringLiteral("LONE"));
    QTest::keyClick(Control<QLineEdit>(&empty, "DriverName"), Qt::Key_Return);
    ASSERT_TRUE(accepted);
    // accepted still held the earlier answer, so the new name is what proves this dialog answered.
    EXPECT_EQ(accepted->DriverName, QStringLiteral("LONE"));
    EXPECT_EQ(accepted->OdbcDriver, QString());
}

}  // namespace
