// The engine error dialog on a real engine error, the window settings in the user hive across
// a restart, and the settings' text formats.
#include "tests/support/defaultsession.h"
#include "tests/ui/windowtestenv.h"

#include "databases/databases.h"
#include "databases/db.h"
#include "platform/registry.h"
#include "shell/dbengineerror.h"
#include "ui/blobviewer.h"
#include "ui/engineerrordialog.h"
#include "ui/errorhandler.h"
#include "ui/helpwindow.h"
#include "ui/qtuserinterface.h"
#include "ui/propexplbox.h"
#include "ui/windowsettings.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QMenu>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTimer>
#include <QToolBar>

namespace {

class DialogsTest : public TWindowTest {};

// Runs check on the dialog while it is on show, then closes it.
void WhileShown(const std::function<void(TDbEngineErrorDlg *)> &check)
{
    // The zero delay queues the check on the event loop, so it runs only once the dialog's own
    // modal loop is turning. WhileShown must therefore be called before the call that shows the
    // dialog, and it arms only the next showing.
    QTimer::singleShot(0, [check] {
        // The instance is looked up when the timer fires rather than captured, so the check sees
        // the dialog that is actually on show.
        TDbEngineErrorDlg *dialog = TDbEngineErrorDlg::Instance();
        check(dialog);
        // Accepting ends the modal loop, which lets the blocked HandleException or OpenOrClose
        // call return to the test body.
        dialog->accept();
    });
}

// Reads the text of the line edit with this object name in the dialog now on show; it is meant to
// be called only from inside a WhileShown check.
QString Field(const char *name)
{
    return TDbEngineErrorDlg::Instance()->findChild<QLineEdit *>(QString::fromLatin1(name))->text();
}

// One dialog instance serves both errors in turn: first an EDBEngineError built by hand with two
// stack entries, then one raised by the engine itself. The test checks paging, the details toggle
// and that a nested error does not re-enter the dialog.
TEST_F(DialogsTest, AnEngineErrorOpensTheDialogWithItsStackEntries)
{
    // Install comes first; the test relies on it making HandleException show this dialog for an
    // EDBEngineError.
    TDbEngineErrorDlg::Install();
    // The alias points its driver at a server name that resolves to nothing; it exists only to
    // make the open at the end of the test fail inside the engine.
    Session().AddAlias(QStringLiteral("FAR"), QStringLiteral("ORACLE"),
                       {QStringLiteral("SERVER NAME=nowhere")});
    // Two entries, so Back and Next can each reach an end: the first has native code 0, the second
    // 1017. 0x2108 is 8456 in decimal, which is what DbiCode shows for the first entry.
    EDBEngineError error({{0x2108, 0, QStringLiteral("first entry")},
                          {0x3E05, 1017, QStringLiteral("second entry")}});
    bool seen = false;
    WhileShown([&](TDbEngineErrorDlg *dialog) {
        seen = true;
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Database Engine Error"));
        EXPECT_FALSE(dialog->DetailsShown());  // opens collapsed
        // The button caption tells the state: "&Details >>" while collapsed and "<< &Details" once
        // expanded, with the arrows on the opposite side.
        EXPECT_EQ(dialog->findChild<QPushButton *>(QStringLiteral("DetailsBtn"))->text(),
                  QStringLiteral("&Details >>"));
        dialog->findChild<QPushButton *>(QStringLiteral("DetailsBtn"))->click();
        EXPECT_EQ(dialog->findChild<QPushButton *>(QStringLiteral("DetailsBtn"))->text(),
                  QStringLiteral("<< &Details"));
        EXPECT_EQ(Field("DbiCode"), QStringLiteral("8456"));
        // The same code split into its high byte 0x21 and low byte 0x08, written as CategoryText
        // writes it.
        EXPECT_EQ(Field("DbiSubCode"), QStringLiteral("[$21] [$ 8]"));
        // A native code of 0 is shown as an empty field with its label disabled, not as "0".
        EXPECT_FALSE(dialog->findChild<QLabel *>(QStringLiteral("NativeLabel"))->isEnabled());
        EXPECT_EQ(Field("NativeResult"), QString());
        // The dialog starts on entry 0, so Back has nowhere to go; Next then moves to the second
        // of the two entries.
        EXPECT_FALSE(dialog->findChild<QPushButton *>(QStringLiteral("BackBtn"))->isEnabled());
        dialog->findChild<QPushButton *>(QStringLiteral("NextBtn"))->click();
        EXPECT_EQ(dialog->findChild<QPlainTextEdit *>()->toPlainText(),
                  QStringLiteral("second entry"));
        EXPECT_EQ(Field("NativeResult"), QStringLiteral("1017"));
        EXPECT_TRUE(dialog->findChild<QLabel *>(QStringLiteral("NativeLabel"))->isEnabled());
        // With two entries, the second one is the last, so Next turns off there.
        EXPECT_FALSE(dialog->findChild<QPushButton *>(QStringLiteral("NextBtn"))->isEnabled());
        Shot(dialog, QStringLiteral("engine-error-details"));
        // A second engine error meanwhile goes to the ordinary box, not into this dialog.
        m_ui->AnswerMessage(QString(), TMsgButton::Ok);
        // The error is raised from inside the dialog's own modal loop. The single recorded message
        // shows that it went to the ordinary box while the dialog was busy.
        HandleException(std::make_exception_ptr(EDBEngineError::FromEngine(0x2108)));
        EXPECT_EQ(m_ui->MessageTexts().size(), 1);
    });
    // Blocks in the dialog until the queued check accepts it; seen then proves the check actually
    // ran.
    HandleException(std::make_exception_ptr(error));
    EXPECT_TRUE(seen);
    // It keeps its expanded state for the next error, a real one: opening an alias whose
    // driver's client library is missing.
    TExploreObject *far = Child(Databases(), QStringLiteral("FAR"));
    Select(far);
    // seen is reset so this second showing is proven separately from the first.
    seen = false;
    WhileShown([&](TDbEngineErrorDlg *dialog) {
        seen = true;
        // The details were expanded during the first error and are still expanded here: the state
        // lives in the single instance across showings.
        EXPECT_TRUE(dialog->DetailsShown());
        // Message and code come from the engine, so only their presence is checked, not their
        // exact text.
        EXPECT_FALSE(dialog->findChild<QLabel *>(QStringLiteral("Message"))->text().isEmpty());
        EXPECT_FALSE(Field("DbiCode").isEmpty());
    });
    Command(QStringLiteral("MOpen"))->setEnabled(true);
    m_form->OpenOrClose();
    EXPECT_TRUE(seen);
    // A failed open leaves the alias closed.
    EXPECT_FALSE(far->IsOpen());
}

// Each code is split into a high and a low byte, each written in hex after "$" and padded to two
// characters with a space. So 0x0101 gives "[$ 1] [$ 1]" and 0xFFFF gives "[$FF] [$FF]". Streaming
// c.Code names the failing case in the output.
TEST(EngineErrorDialogText, CategoryAndCodeInTwoPlaces)
{
    const struct {
        quint16 Code;
        const char *Text;
    } cases[] = {{8456, "[$21] [$ 8]"},
                 {0x3E05, "[$3E] [$ 5]"},
                 {0x0101, "[$ 1] [$ 1]"},
                 {0xFFFF, "[$FF] [$FF]"}};
    for (const auto &c : cases)
        EXPECT_EQ(TDbEngineErrorDlg::CategoryText(c.Code), QString::fromLatin1(c.Text)) << c.Code;
}

// ParseSettingInt reads signed decimal and hex with a "0x" or "0X" prefix. A bare prefix, letters
// or empty text give nullopt rather than 0.
TEST(WindowSettingsText, IntegersCharactersAndFontsReadAsStored)
{
    const struct {
        const char *Text;
        std::optional<int> Value;
    } ints[] = {{"0x1F", 31},         {"0X10", 16},          {"42", 42},        {"-3", -3},
                {"0x", std::nullopt}, {"abc", std::nullopt}, {"", std::nullopt}};
    for (const auto &c : ints)
        EXPECT_EQ(ParseSettingInt(QString::fromLatin1(c.Text)), c.Value) << c.Text;

    // ParseSettingChar takes "#n" as a decimal character code, a single character as itself and
    // "'x'" as the quoted character. Empty text, "#zz" and "ab" all give QChar(0), so a result of
    // 0 does not tell "#0" apart from bad input.
    const struct {
        const char *Text;
        char16_t Char;
    } chars[] = {{"#59", u';'}, {"#0", 0},  {"", 0},  {";", u';'},
                 {"'x'", u'x'}, {"#zz", 0}, {"ab", 0}};
    for (const auto &c : chars)
        EXPECT_EQ(ParseSettingChar(QString::fromLatin1(c.Text)), QChar(c.Char)) << c.Text;
    // A printable character is written as itself, while tab (9) and 0 are written as "#n";
    // ParseSettingChar reads both forms back.
    EXPECT_EQ(FormatSettingChar(QChar(u';')), QStringLiteral(";"));
    EXPECT_EQ(FormatSettingChar(QChar(9)), QStringLiteral("#9"));
    EXPECT_EQ(FormatSettingChar(QChar(0)), QStringLiteral("#0"));

    // A font is four colon-separated fields. An unreadable first field reads as 0 and a missing
    // fourth field as 0, while the name and the third field are still taken.
    EXPECT_EQ(ParseSettingFont(QStringLiteral("1:Courier New:0:8")),
              (TFontSetting{1, QStringLiteral("Courier New"), 0, 8}));
    EXPECT_EQ(ParseSettingFont(QStringLiteral("x:Mono:1")),
              (TFontSetting{0, QStringLiteral("Mono"), 1, 0}));
    // The default font formats to the same text that the restart test later expects to find stored
    // as ZaV.TextFont.
    EXPECT_EQ(FormatSettingFont(TFontSetting{}), QStringLiteral("1:Courier New:0:8"));
}

// Adds restarting the main window and reading back what it stored under the ZaVForm subkey of
// Key() in the current user hive.
class SettingsTest : public TWindowTest {
protected:
    static QString Key() { return QStringLiteral("Software\\Tarvex\\MyrAdmin\\1.0"); }
    // Closes the window (storing its settings) and opens a new one on the same root.
    // between: runs after the old window has stored its settings.
    void Restart(const std::function<void()> &between = {})
    {
        // The form pointer is cleared and the root is detached before the window is destroyed, so
        // nothing reaches a form that is being torn down while it stores its settings.
        m_form = nullptr;
        Root()->SetForm(nullptr);
        m_window.reset();
        if (between)
            between();
        // The new window gets a one-element argument list, like a plain program start, and reads
        // its settings from the key in force at this point.
        m_window = std::make_unique<TDbExplorerForm>(QStringList{QStringLiteral("myradmin")});
        m_form = m_window.get();
        Root()->SetForm(m_form);
        m_form->show();
        // Settle lets pending layout and show events run, so later geometry checks see final
        // values.
        Settle();
    }
    std::optional<std::string> Stored(const char *name) const
    {
        auto key = myr::RegistryKey::Open(myr::Hive::CurrentUser,
                                          (Key() + QStringLiteral("\\ZaVForm")).toStdString(),
                                          myr::RegAccess::Read);
        // nullopt both when the subkey cannot be opened and when ReadString finds no value.
        return key ? key->ReadString(name) : std::nullopt;
    }
};

TEST_F(SettingsTest, WindowSettingsSurviveARestartInTheUserHive)
{
    // The key is static on the form class and applies only to windows created after this call; it
    // stays set for later restarts in this test.
    TDbExplorerForm::SetSettingsKey(Key());
    Restart();  // the first window ran without a key: it wrote nothing
    // These changes live only in the running window; they reach the hive when Restart closes it.
    m_form->setGeometry(40, 50, 820, 610);
    m_form->findChild<QSplitter *>(QStringLiteral("MainSplitter"))->setSizes({230, 590});
    Command(QStringLiteral("MToolbar"))->setChecked(false);
    Command(QStringLiteral("MShowConfirms"))->setChecked(false);
    auto *trees = m_form->findChild<QTabWidget *>(QStringLiteral("Trees"));
    trees->setCurrentIndex(1);
    Restart();

    // Values are stored as decimal text. Width and MainSplit come from the 820-wide geometry and
    // the 230 first pane, the hidden toolbar is stored as "0", and the chosen tab is stored as
    // "TConfig" rather than as its index.
    EXPECT_EQ(Stored("ZaV.Width"), "820");
    EXPECT_EQ(Stored("ZaV.MainSplit"), "230");
    EXPECT_EQ(Stored("ZaV.ToolBar"), "0");
    EXPECT_EQ(Stored("ZaV.ViewRoot"), "TConfig");
    // The font and the query comment markers were never touched here, yet they are written too,
    // with their defaults.
    EXPECT_EQ(Stored("ZaV.TextFont"), "1:Courier New:0:8");
    EXPECT_EQ(Stored("ZaV.Query.Comments"), "--;/*,*/");
    EXPECT_EQ(m_form->geometry().size(), QSize(820, 610));
    EXPECT_EQ(m_form->findChild<QSplitter *>(QStringLiteral("MainSplitter"))->sizes().value(0),
              230);
    EXPECT_FALSE(m_form->findChild<QToolBar *>(QStringLiteral("SpeedBar"))->isVisible());
    EXPECT_FALSE(Command(QStringLiteral("MToolbar"))->isChecked());
    EXPECT_FALSE(Command(QStringLiteral("MShowConfirms"))->isChecked());
    // The old QTabWidget pointer belonged to the destroyed window, so it must be fetched again
    // from the new one.
    trees = m_form->findChild<QTabWidget *>(QStringLiteral("Trees"));
    EXPECT_EQ(trees->currentIndex(), 1);

    // With confirmations off, deleting asks nothing.
    trees->setCurrentIndex(0);
    // With MShowConfirms restored as unchecked, triggering delete on DEMO must record no question
    // in the test interface.
    Select(Alias(QStringLiteral("DEMO")));
    Command(QStringLiteral("MDelete"))->trigger();
    Settle();
    EXPECT_TRUE(m_ui->Questions().empty());
}

TEST_F(SettingsTest, WithoutAStoredSplitTheInspectorSplitsItsWidthInHalfUntilTheSplitIsKept)
{
    // At the first start the inspector is laid out before the window has its size: the split
    // must follow the final width, not stay at half of a passing one and cut the names.
    Restart([this] {
        // A key with no values: the form finds its settings key present but no PropertySplit in
        // it. Both this write and SetSettingsKey run after the old window has stored its settings,
        // so it cannot overwrite them.
        m_hives.WriteUser(
            QStringLiteral("[HKEY_CURRENT_USER\\Software\\Tarvex\\MyrAdmin\\1.0\\ZaVForm]\n"));
        TDbExplorerForm::SetSettingsKey(Key());
    });
    // The rest of the test depends on no split being stored, so it stops here if one exists.
    ASSERT_EQ(Stored("ZaV.PropertySplit"), std::nullopt);
    m_form->resize(1024, 768);
    Settle();
    Select(Alias(QStringLiteral("DEMO")));
    auto *box = m_form->findChild<TPropExplBox *>();
    ASSERT_NE(box, nullptr);
    // A width over 300 shows the viewport has grown past any provisional size; the split is then
    // integer half of it, so a 601-wide viewport would give 300.
    EXPECT_GT(box->viewport()->width(), 300);
    EXPECT_EQ(box->Middle(), box->viewport()->width() / 2);
    m_form->resize(800, 600);
    Settle();
    // After shrinking to 800x600 the split follows the new width again, which shows that no split
    // has been fixed yet.
    EXPECT_EQ(box->Middle(), box->viewport()->width() / 2);
    // This is half of the 800-wide layout. Restart stores it, and afterwards it must come back as
    // is, not recomputed from the width.
    const int kept = box->Middle();

    // Closing stores the split; the next start shows it where it was.
    Restart();
    EXPECT_EQ(Stored("ZaV.PropertySplit"), std::to_string(kept));
    EXPECT_EQ(m_form->findChild<TPropExplBox *>()->Middle(), kept);
}

TEST_F(SettingsTest, AMaximizedWindowKeepsItsNormalBoundsAndDamagedValuesFallBack)
{
    Restart([this] {
        // Left is given in hex ("0x20", read as 32 as in the text test), WindowState is 2, and
        // StatusBar and ViewRoot hold values that cannot be used.
        m_hives.WriteUser(QStringLiteral(
            "[HKEY_CURRENT_USER\\Software\\Tarvex\\MyrAdmin\\1.0\\ZaVForm]\n"
            "\"ZaV.Left\"=\"0x20\"\n\"ZaV.Top\"=\"40\"\n\"ZaV.Width\"=\"700\"\n"
            "\"ZaV.Height\"=\"500\"\n\"ZaV.WindowState\"=\"2\"\n\"ZaV.StatusBar\"=\"junk\"\n"
            "\"ZaV.ViewRoot\"=\"TNoSuchTree\"\n"));
        TDbExplorerForm::SetSettingsKey(Key());
    });
    EXPECT_TRUE(m_form->isMaximized());
    // Maximized, the form still keeps the stored bounds as its normal geometry: 0x20 gives x = 32.
    EXPECT_EQ(m_form->normalGeometry(), QRect(32, 40, 700, 500));
    // The unreadable StatusBar falls back to checked, and the unknown tree name falls back to the
    // first tab.
    EXPECT_TRUE(Command(QStringLiteral("MStatusBar"))->isChecked());
    EXPECT_EQ(m_form->findChild<QTabWidget *>(QStringLiteral("Trees"))->currentIndex(), 0);
    Restart();
    // The maximized state is written with the normal width, not the maximized one, and Left comes
    // back as the text "0x20" rather than "32".
    EXPECT_EQ(Stored("ZaV.WindowState"), "2");
    EXPECT_EQ(Stored("ZaV.Width"), "700");
    EXPECT_EQ(Stored("ZaV.Left"), "0x20");
}

TEST_F(SettingsTest, TheBlobViewerOpensFromItsItemAndTheSettingKeepsItOpenAcrossARestart)
{
    TDbExplorerForm::SetSettingsKey(Key());
    Restart();
    EXPECT_EQ(m_form->BlobForm(), nullptr);  // "ZaV.ViewingBlobs" missing: closed
    QAction *item = Command(QStringLiteral("MViewBlobs"));
    QAction *button = Command(QStringLiteral("SBViewBlobs"));
    EXPECT_FALSE(item->isVisible());  // no data grid to follow: offered by the setting only
    // Triggering the item creates the viewer and checks both the menu item and the speed button.
    item->trigger();
    Settle();
    ASSERT_NE(m_form->BlobForm(), nullptr);
    EXPECT_TRUE(m_form->BlobForm()->isVisible());
    EXPECT_EQ(m_form->BlobForm()->windowTitle(), QStringLiteral("Column: <none>"));
    EXPECT_TRUE(item->isChecked());
    EXPECT_TRUE(button->isChecked());
    // This geometry is set so it can be stored when the window closes and compared after the
    // restart.
    m_form->BlobForm()->setGeometry(60, 70, 300, 200);
    // With no column to show, the viewer puts its blank panel in front.
    EXPECT_EQ(m_form->BlobForm()->FrontControl(), m_form->BlobForm()->BlankPanel());
    Shot(m_form->BlobForm(), QStringLiteral("blob-viewer"));
    // The display type is picked through the viewer's own popup menu, by caption; it comes back
    // after the restart as TBlobDisplay::Text, stored as the number in BlobX.ShowType.
    for (QAction *a : m_form->BlobForm()->PopupMenu()->actions()) {
        if (a->text() == QLatin1String("Show as Text"))
            a->trigger();
    }

    Restart();
    EXPECT_EQ(Stored("ZaV.ViewingBlobs"), "1");
    EXPECT_EQ(Stored("BlobX.ShowType"), "16");
    EXPECT_EQ(Stored("BlobX.Width"), "300");
    // Because ZaV.ViewingBlobs was stored as "1", the new window reopens the viewer on its own.
    TBlobForm *viewer = m_form->BlobForm();
    ASSERT_NE(viewer, nullptr);
    EXPECT_TRUE(viewer->isVisible());
    EXPECT_EQ(viewer->DisplayType(), TBlobDisplay::Text);
    EXPECT_EQ(viewer->geometry().size(), QSize(300, 200));
    EXPECT_TRUE(Command(QStringLiteral("MViewBlobs"))->isChecked());

    // Closed by the user: the item and the button are released, and it stays closed.
    viewer->close();
    Settle();
    // Runs pending deferred deletions now, so a viewer scheduled with deleteLater is gone before
    // BlobForm() is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(m_form->BlobForm(), nullptr);
    EXPECT_FALSE(m_form->ViewingBlobs());
    EXPECT_FALSE(Command(QStringLiteral("MViewBlobs"))->isChecked());
    EXPECT_FALSE(Command(QStringLiteral("SBViewBlobs"))->isChecked());
    Restart();
    // Closing by the user is stored as "0", so the next start leaves the viewer closed.
    EXPECT_EQ(Stored("ZaV.ViewingBlobs"), "0");
    EXPECT_EQ(m_form->BlobForm(), nullptr);
}

}  // namespace

namespace {

// PlaceWindowFrame moves a frame into the available area, shrinking it to that area where it is
// larger. A frame at 0,-20 moves down to 0,0 at full size. A 1600x1100 frame is cut to 1024x740 at
// the corner. When centring, 720x514 on 800x572 gives x = (800-720)/2 = 40 and y = (572-514)/2 =
// 29. An area starting at y 28 pushes the frame down to 28.
TEST(WindowPlacement, TheFrameIsKeptInsideTheAvailableArea)
{
    const QRect screen1024(0, 0, 1024, 740);
    const QRect screen800(0, 0, 800, 572);
    const struct {
        const char *Case;
        QRect Frame;
        QRect Available;
        bool Centre;
        QRect Placed;
    } cases[] = {
        {"inside stays", QRect(40, 50, 600, 400), screen1024, false, QRect(40, 50, 600, 400)},
        {"title bar above the screen", QRect(0, -20, 900, 620), screen1024, false,
         QRect(0, 0, 900, 620)},
        {"from a larger screen, far right", QRect(1700, 100, 1600, 1100), screen1024, false,
         QRect(0, 0, 1024, 740)},
        {"too wide for 800", QRect(10, 10, 904, 624), screen800, false, QRect(0, 0, 800, 572)},
        {"off the left edge", QRect(-300, 100, 400, 300), screen800, false,
         QRect(0, 100, 400, 300)},
        {"first start centred", QRect(0, 0, 720, 514), screen800, true, QRect(40, 29, 720, 514)},
        {"panel at the top", QRect(0, 0, 300, 200), QRect(0, 28, 800, 572), false,
         QRect(0, 28, 300, 200)},
    };
    for (const auto &c : cases)
        EXPECT_EQ(PlaceWindowFrame(c.Frame, c.Available, c.Centre), c.Placed) << c.Case;
    // A 900x600 wish on an 800x600 screen gives 720x540, nine tenths of the screen in each
    // direction; on 1280x1024 the wish fits and is kept.
    EXPECT_EQ(FirstStartSize(QSize(900, 600), QSize(800, 600)), QSize(720, 540));
    EXPECT_EQ(FirstStartSize(QSize(900, 600), QSize(1280, 1024)), QSize(900, 600));
}

// Run by ctest at 1024x768 and 800x600 (MYR_TEST_SCREEN); at any size the frames are inside.
TEST_F(SettingsTest, SmallScreenTheWindowAndTheHelpFitTheScreen)
{
    // The available geometry leaves out panels; inside() tests the whole frame, title bar
    // included.
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    const auto inside = [&](QWidget *window) {
        return available.contains(window->frameGeometry());
    };
    // First start: no stored bounds.
    Restart([] { TDbExplorerForm::SetSettingsKey(Key()); });
    EXPECT_TRUE(inside(m_form)) << "frame " << m_form->frameGeometry().x() << ","
                                << m_form->frameGeometry().y() << " "
                                << m_form->frameGeometry().width() << "x"
                                << m_form->frameGeometry().height();
    // Centred horizontally within 2 pixels, which leaves room for rounding.
    EXPECT_LE(std::abs(m_form->frameGeometry().center().x() - available.center().x()), 2);
    Shot(m_form,
         QStringLiteral("first-start-%1x%2").arg(available.width()).arg(available.height()));

    // Bounds kept on a larger screen come back onto this one.
    Restart([this] {
        m_hives.WriteUser(
            QStringLiteral("[HKEY_CURRENT_USER\\Software\\Tarvex\\MyrAdmin\\1.0\\ZaVForm]\n"
                           "\"ZaV.Left\"=\"1700\"\n\"ZaV.Top\"=\"-20\"\n\"ZaV.Width\"=\"1500\"\n"
                           "\"ZaV.Height\"=\"1100\"\n\"ZaV.WindowState\"=\"0\"\n"));
    });
    EXPECT_TRUE(inside(m_form));

    // A window made larger than the screen at its corner is stored as it fits: its title bar
    // comes back on the screen.
    m_form->setGeometry(QRect(available.topLeft(), available.size() + QSize(400, 300)));
    Restart();
    EXPECT_LE(std::stoi(Stored("ZaV.Width").value_or("0")), available.width());
    EXPECT_LE(std::stoi(Stored("ZaV.Height").value_or("0")), available.height());
    // The stored top must lie strictly below the top edge of the available area; the "-1" default
    // fails whenever that edge is at 0 or below it.
    EXPECT_GT(std::stoi(Stored("ZaV.Top").value_or("-1")), available.top());
    EXPECT_TRUE(inside(m_form));

    THelpWindow *help = THelpWindow::Instance();
    // A widget interface is put in place just for the Help call, so the real help window opens;
    // the test interface is restored before Settle.
    TQtUserInterface real;
    TUserInterface *previous = SetCurrentUI(&real);
    CurrentUI().Help(HelpContext::Contents);
    SetCurrentUI(previous);
    Settle();
    EXPECT_TRUE(inside(help));
    Shot(help, QStringLiteral("help-%1x%2").arg(available.width()).arg(available.height()));
    help->close();
}

}  // namespace
