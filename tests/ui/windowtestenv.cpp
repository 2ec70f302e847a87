/*
 * Supports the window tests: one process-wide application is built on an offscreen screen sized
 * for the test window. TWindowTest then opens a fresh explorer window per test and tears it down
 * afterwards. Its helpers find trees, model indexes, commands and the Definition page by object
 * name, and read or edit what they show. Each helper that changes state ends with Settle() so
 * queued events run before the test checks anything. WithRealForm and Shot let a test drive and
 * grab real modal dialogs, and the ODBC helpers append to the shared ini file and later restore
 * it.
 */
#include "tests/ui/windowtestenv.h"

#include "framework/zavroot.h"
#include "ui/application.h"
#include "ui/engineerrordialog.h"
#include "ui/qtuserinterface.h"

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QTemporaryFile>
#include <QLabel>
#include <QStatusBar>
#include <QTest>
#include <QTimer>

#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>

namespace {

// The offscreen platform's one screen: MYR_TEST_SCREEN ("800x600"), else 1280x1024, so that a
// test's window of 1024x768 with its frame fits. Only for the offscreen platform.
void ChooseTestScreen()
{
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    // A platform other than offscreen is left untouched.
    if (!platform.isEmpty() && platform != "offscreen")
        return;
    const QByteArray wanted = qgetenv("MYR_TEST_SCREEN");
    const QList<QByteArray> size = (wanted.isEmpty() ? QByteArray("1280x1024") : wanted).split('x');
    // Static, so the temporary file outlives this call and still exists when the platform plugin
    // reads it later.
    static QTemporaryFile config(QDir::tempPath() + QStringLiteral("/myr-screen-XXXXXX.json"));
    if (size.size() != 2 || !config.open())
        return;
    config.write(QStringLiteral("{\"screens\": [{\"name\": \"test\", \"x\": 0, \"y\": 0, "
                                "\"width\": %1, \"height\": %2, \"logicalDpi\": 96}]}")
                     .arg(size[0].toInt())
                     .arg(size[1].toInt())
                     .toUtf8());
    config.flush();
    // The platform reads this variable only when the application is constructed, so this must run
    // before that.
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + config.fileName().toLocal8Bit());
}

}  // namespace

// Sets both file times from a clock that starts 10 s ahead and rises by one per call: the first
// call gives now+10, the second now+11. Each rewrite therefore gets a distinct, later time even
// within one second.
void GiveANewTime(const QString &file)
{
    static time_t next = time(nullptr) + 10;
    const struct timespec times[2] = {{next, 0}, {next, 0}};
    ++next;
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(file).constData(), times, 0), 0);
}

QApplication &TestApp()
{
    static int argc = 1;
    static char name[] = "ui_tests";
    static char *argv[] = {name, nullptr};
    // Built once per process on first call, with the test screen chosen first; argc and argv are
    // static because the application keeps referring to them.
    static QApplication *app = [] {
        ChooseTestScreen();
        return new TMyrApplication(argc, argv);
    }();
    return *app;
}

void TWindowTest::SetUp()
{
    // The application has to exist before the base setup or any widget is created.
    TestApp();
    TTreeTest::SetUp();
    QStringList args{QStringLiteral("myradmin")};
    args << Switches();
    m_window = std::make_unique<TDbExplorerForm>(args);
    m_form = m_window.get();
    // The root is told about the window before it is shown.
    Root()->SetForm(m_form);
    m_form->resize(1024, 768);
    m_form->show();
    Settle();
}

void TWindowTest::TearDown()
{
    TDbEngineErrorDlg::Uninstall();
    TDbExplorerForm::SetSettingsKey(QString());
    // The raw pointer is cleared before the window it points into is destroyed.
    m_form = nullptr;
    m_window.reset();
    TTreeTest::TearDown();
    Settle();
}

TExplorerTree *TWindowTest::Tree(const QString &typeName) const
{
    auto *tree = m_form->findChild<TExplorerTree *>(QStringLiteral("Tree_") + typeName);
    EXPECT_NE(tree, nullptr) << "no tree " << typeName.toStdString();
    return tree;
}

QModelIndex TWindowTest::IndexOf(const TExploreObject *object) const
{
    TExplorerTree *tree = m_form->Trees()->TreeOf(object);
    // An object that no tree holds gives an invalid index, and the helpers below then read it as
    // no children, no marker or no font.
    return tree ? tree->Model()->IndexOf(object) : QModelIndex();
}

QStringList TWindowTest::ShownChildren(const QModelIndex &index) const
{
    QStringList names;
    const QAbstractItemModel *model = index.model();
    // The model is taken from the index itself, so an invalid index has none and yields an empty
    // list.
    for (int row = 0; model && row < model->rowCount(index); ++row)
        names << model->index(row, 0, index).data().toString();
    return names;
}

QStringList TWindowTest::ShownChildren(const TExploreObject *object) const
{
    return ShownChildren(IndexOf(object));
}

bool TWindowTest::HasMarker(const QModelIndex &index) const
{
    return index.model() && index.model()->hasChildren(index);
}

QFont TWindowTest::FontOf(const TExploreObject *object) const
{
    const QVariant font = IndexOf(object).data(Qt::FontRole);
    return font.isValid() ? font.value<QFont>() : QFont();
}

int TWindowTest::StateImageOf(const TExploreObject *object) const
{
    return IndexOf(object).data(TExplorerModel::StateImageRole).toInt();
}

QAction *TWindowTest::Command(const QString &objectName) const
{
    auto *action = m_form->findChild<QAction *>(objectName);
    EXPECT_NE(action, nullptr) << "no command " << objectName.toStdString();
    return action;
}

TPropExplBox *TWindowTest::Definition() const
{
    return m_form->findChild<TPropExplBox *>(QStringLiteral("PropList"));
}

QStringList TWindowTest::Rows() const
{
    QStringList rows;
    TPropExplBox *box = Definition();
    for (int i = 0; i < box->Count(); ++i)
        rows << box->Item(i)->Name() + QLatin1Char('=') + box->Item(i)->Value();
    return rows;
}

void TWindowTest::EditValue(const QString &name, const QString &text)
{
    TPropExplBox *box = Definition();
    int row = -1;
    // No break: if two rows share the name, the last one is edited.
    for (int i = 0; i < box->Count(); ++i) {
        if (box->Item(i)->Name() == name)
            row = i;
    }
    ASSERT_GE(row, 0) << "no row " << name.toStdString();
    box->SetCurrentIndex(row);
    box->Editor()->setFocus();
    // Selecting all makes the typed text replace the old value, and Return commits it.
    box->Editor()->selectAll();
    QTest::keyClicks(box->Editor(), text);
    QTest::keyClick(box->Editor(), Qt::Key_Return);
    Settle();
}

QString TWindowTest::StatusText() const
{
    return m_form->statusBar()->currentMessage();
}

QString TWindowTest::PageTitle() const
{
    return m_form->findChild<QLabel *>(QStringLiteral("DataInfoLine"))->text();
}

void TWindowTest::Select(TExploreObject *object)
{
    m_form->SetActiveObject(object);
    Settle();
}

void TWindowTest::Settle()
{
    // Several passes let events posted while handling the previous pass also run; timers that are
    // not yet due do not fire here.
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
}

QByteArray TWindowTest::AppendToOdbcIni(const QString &sections)
{
    QFile ini(SharedOdbc().OdbcIni());
    if (!ini.open(QIODevice::ReadWrite)) {
        ADD_FAILURE() << "cannot open " << ini.fileName().toStdString();
        return {};
    }
    // Reading everything leaves the position at the end, so the write appends; the old contents go
    // back to the caller for RestoreOdbcIni, or an empty array if the file cannot be opened.
    const QByteArray saved = ini.readAll();
    ini.write(sections.toUtf8());
    ini.close();
    GiveANewTime(ini.fileName());
    return saved;
}

void TWindowTest::RestoreOdbcIni(const QByteArray &saved)
{
    QFile ini(SharedOdbc().OdbcIni());
    if (ini.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        ini.write(saved);
        ini.close();
        GiveANewTime(ini.fileName());
    }
}

void TWindowTest::Shot(QWidget *widget, const QString &name)
{
    Settle();
    // MYR_SCREENSHOT_DIR is a string literal that is joined at compile time with the subdirectory.
    const QString dir = QStringLiteral(MYR_SCREENSHOT_DIR "/screenshots");
    QDir().mkpath(dir);
    widget->grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
}

bool TWindowTest::WithRealForm(const std::function<void()> &show,
                               const std::function<void(QWidget *form)> &inspect)
{
    TQtUserInterface real;
    TUserInterface *previous = UseUI(&real);
    bool shown = false;
    // The timer fires 50 ms later inside the event loop that show() runs for its modal form. It
    // finds the form, inspects it, and rejects or closes it so that show() returns.
    QTimer::singleShot(50, [&] {
        QWidget *form = QApplication::activeModalWidget();
        if (!form)
            return;
        shown = true;
        inspect(form);
        if (auto *dialog = qobject_cast<QDialog *>(form))
            dialog->reject();
        else
            form->close();
    });
    show();
    // The previous interface is restored whether or not a form appeared.
    UseUI(previous);
    return shown;
}
