// The main window with 10,000 and 100,000 aliases in its configuration file, against a plain
// Qt program (a QTreeWidget under one "Databases" item holding the aliases it reads from the same
// configuration file), measured in one run, medians of several rounds:
//   whole process: from starting the program to the Databases tree shown expanded (every alias
//     a row, the window mapped and its tree painted); the peak memory (VmHWM) at that point;
//   in process, in the same children once shown: selecting an alias by key to its pages filled
//     (Down in the tree, the Definition page titled for the new alias and its rows shown), and
//     End in the tree from the key press to the tree painted with the last row current (Home
//     and End alternate; End is timed); the plain tree has uniform row heights, as the window's
//     tree has;
//   committing one edited property of an alias in the middle of the list (Return in the
//     inspector's editor to the window idle again) and Apply of that edit (the command to the
//     window idle again, the file saved), against a plain save of the same file by the same
//     process (write, fsync, rename); Cancel of one such edit (the command to the window idle
//     again, the old value shown); Refresh of the Databases top and Refresh All (the command to
//     the window idle again, every alias a row again); for each command the part of its time
//     the window spent without a wait cursor as well;
//   another program saving the file (a changed copy renamed over it): the longest time the
//     window's event loop did not run, from the save until the window has taken the file in;
//   start-up with data sources: from starting the program to its tree shown expanded, with a
//     configuration file of no aliases, AUTO ODBC=TRUE and --sources data sources in odbc.ini,
//     against the same with a file of as many stored aliases and AUTO ODBC=FALSE.
// Each child is the benchmark's own program started again ("--child window|widget DIR"): the
// window child starts the way myradmin does (units, then StartUp without arguments, so that
// the engine loads the registered default: the big file), with temporary machine and user
// hives, odbc.ini and odbcinst.ini.
//
// usage: window_bench [--sizes 10000,100000] [--sources 10000] [--rounds N]
//                     [--platform offscreen|xcb] [--other PATH] [--keep]
//   --other PATH runs the window children of an earlier build's window_bench (with the engine
//   of that build, PATH/../../engine) in turns with this build's: its medians in the "before"
//   column.
//   --platform xvfb starts an X server of its own (Xvfb) for the children, and a probe outside
//   the window's process sends it _NET_WM_PING messages and times the replies during Refresh
//   and another program's save: the window's longest pause seen from outside ("outside" rows);
//   --platform xcb with DISPLAY set does the same on that display.
//   --keep leaves the files (printed at the end) for running a child under a profiler.
//   With MYR_BENCH_SHOTS naming a folder, the window child saves screenshots of the list at the
//   top and after End, at 1024x768 and 800x600, there.
#include "app/startup.h"
#include "config/adminstart.h"
#include "framework/userinterface.h"
#include "framework/zavroot.h"
#include "shell/session.h"
#include "ui/application.h"
#include "ui/explorermodel.h"
#include "ui/mainwindow.h"
#include "ui/propexplbox.h"
#include "ui/qtuserinterface.h"

#include <QApplication>
#include <QAction>
#include <QFile>
#include <QLabel>
#include <QTest>
#include <QTreeWidget>
#include <QWindow>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <tuple>
#include <unistd.h>
#include <vector>
#include <xcb/xcb.h>

extern char **environ;

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::time_point a, Clock::time_point b)
{
    return std::chrono::duration<double, std::milli>(b - a).count();
}

double Median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The X server the run started (--platform xvfb), stopped when the run ends, whatever the way.
pid_t g_xvfb = 0;

void StopXvfb()
{
    if (g_xvfb > 0) {
        kill(g_xvfb, SIGTERM);
        waitpid(g_xvfb, nullptr, 0);
        g_xvfb = 0;
    }
}

[[noreturn]] void Die(const std::string &why)
{
    std::fprintf(stderr, "window_bench: %s\n", why.c_str());
    StopXvfb();
    std::exit(1);
}

// ------------------------------------------------------------------------------------------------
// The files

std::string AliasName(int i, int width)
{
    char name[32];
    std::snprintf(name, sizeof name, "ALIAS%0*d", width, i);
    return name;
}

// A configuration file with the aliases (each with its type and five open settings), the same
// names as data sources in odbc.ini, odbcinst.ini naming the SQLite driver, and a folder for
// the hives.
void WriteFiles(const std::string &dir, int aliases, const std::string &engineDir = MYR_ENGINE_DIR)
{
    mkdir(dir.c_str(), 0755);
    mkdir((dir + "/sys").c_str(), 0755);
    mkdir((dir + "/home").c_str(), 0700);
    const int width = aliases > 10000 ? 6 : 5;
    std::ofstream cfg(dir + "/bench.cfg", std::ios::binary);
    std::ofstream odbc(dir + "/odbc.ini", std::ios::binary);
    cfg << ";MYRCFG 1 UTF-8\n";
    for (int i = 0; i < aliases; ++i) {
        const std::string name = AliasName(i, width);
        cfg << "\n[\\DATABASES\\" << name
            << "\\DB INFO]\nTYPE=" << (i % 2 ? "STANDARD" : "SQLITEBRIDGE") << "\n\n[\\DATABASES\\"
            << name << "\\DB OPEN]\nODBC DSN=" << name << "\nUSER NAME=user" << i
            << "\nOPEN MODE=READ/WRITE\nSCHEMA CACHE SIZE=8\nBATCH COUNT=200\n";
        odbc << "[" << name << "]\nDriver=SQLite3\nDatabase=/tmp/db" << i
             << ".db\nDescription=bench\n\n";
    }
    cfg << "\n[\\DRIVERS\\SQLITEBRIDGE\\DB OPEN]\nODBC DSN=\n\n[\\DRIVERS\\SQLITEBRIDGE\\INIT]\n"
           "DLL32=VKODBC32.DLL\nODBC DRIVER=SQLite3\n\n[\\SYSTEM\\INIT]\nVERSION=4.0\n"
           "AUTO ODBC=FALSE\n";
    std::ofstream(dir + "/sys/odbcinst.ini")
        << "[SQLite3]\nDriver=/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so\n";
    // The machine hive names the engine built with the benchmark and the file as the default.
    std::ofstream(dir + "/system.reg", std::ios::binary)
        << "Windows Registry Editor Version 5.00\r\n\r\n"
           "[HKEY_LOCAL_MACHINE\\Software\\Tarvex\\Database Engine]\r\n"
           "\"DLLPATH\"=\""
        << engineDir << "\"\r\n\"CONFIGFILE01\"=\"" << dir << "/bench.cfg\"\r\n\r\n";
}

// A configuration file of no aliases with AUTO ODBC=TRUE, and sources data sources of the SQLite
// driver in odbc.ini: every one is a virtual alias of the window.
void WriteSourceFiles(const std::string &dir, int sources)
{
    mkdir(dir.c_str(), 0755);
    mkdir((dir + "/sys").c_str(), 0755);
    mkdir((dir + "/home").c_str(), 0700);
    std::ofstream odbc(dir + "/odbc.ini", std::ios::binary);
    for (int i = 0; i < sources; ++i)
        odbc << "[DSN" << AliasName(i, 6) << "]\nDriver=SQLite3\nDatabase=/tmp/db" << i
             << ".db\nDescription=bench\n\n";
    std::ofstream(dir + "/bench.cfg", std::ios::binary)
        << ";MYRCFG 1 UTF-8\n\n[\\SYSTEM\\INIT]\nVERSION=4.0\nAUTO ODBC=TRUE\n";
    std::ofstream(dir + "/sys/odbcinst.ini")
        << "[SQLite3]\nDriver=/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so\n";
    std::ofstream(dir + "/system.reg", std::ios::binary)
        << "Windows Registry Editor Version 5.00\r\n\r\n"
           "[HKEY_LOCAL_MACHINE\\Software\\Tarvex\\Database Engine]\r\n"
           "\"DLLPATH\"=\"" MYR_ENGINE_DIR "\"\r\n\"CONFIGFILE01\"=\""
        << dir << "/bench.cfg\"\r\n\r\n";
}

// ------------------------------------------------------------------------------------------------
// Children

long PeakKiB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0)
            return std::atol(line.c_str() + 6);
    }
    return 0;
}

// Notes the paints of a widget.
class TPaintWatch : public QObject {
public:
    explicit TPaintWatch(QWidget *widget) : m_widget(widget) { widget->installEventFilter(this); }
    bool Painted() const { return m_painted; }
    void Reset() { m_painted = false; }
    // Runs events until the widget has painted (unless painted is false) and cond holds.
    template<typename Cond>
    void RunUntil(Cond cond, bool painted = true)
    {
        const Clock::time_point give = Clock::now() + std::chrono::seconds(120);
        while (!((m_painted || !painted) && cond())) {
            QApplication::processEvents();
            if (Clock::now() > give)
                Die("the window never showed what was waited for");
        }
        // What was asked for meanwhile (queued page refreshes) runs too.
        QApplication::processEvents();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_widget && event->type() == QEvent::Paint)
            m_painted = true;
        return false;
    }

private:
    QWidget *m_widget;
    bool m_painted = false;
};

// The window's interface, noting how long the wait cursor showed.
class TBusyWatchUI : public TQtUserInterface {
public:
    void BeginWait() override
    {
        if (m_depth++ == 0)
            m_since = Clock::now();
        TQtUserInterface::BeginWait();
    }
    void EndWait() override
    {
        TQtUserInterface::EndWait();
        if (--m_depth == 0)
            m_busyMs += Ms(m_since, Clock::now());
    }
    // The time the wait cursor showed since the last call.
    double TakeBusyMs()
    {
        const double busy = m_busyMs + (m_depth > 0 ? Ms(m_since, Clock::now()) : 0);
        m_busyMs = 0;
        m_since = Clock::now();
        return busy;
    }

private:
    int m_depth = 0;
    Clock::time_point m_since;
    double m_busyMs = 0;
};

// Times a command from its start to the window idle again; prints "<what> <ms> <ms without a
// wait cursor>".
template<typename Command>
void TimeCommand(TBusyWatchUI &ui, const char *what, Command command)
{
    ui.TakeBusyMs();
    const Clock::time_point start = Clock::now();
    command();
    QApplication::processEvents();
    const double total = Ms(start, Clock::now());
    std::printf("%s %.3f %.3f\n", what, total, std::max(0.0, total - ui.TakeBusyMs()));
}

// Notes a span of time for the outside probe: "span <what> <from ns> <to ns>", on the
// monotonic clock that every process of the machine shares.
void ReportSpan(const char *what, Clock::time_point from, Clock::time_point to)
{
    const auto ns = [](Clock::time_point t) {
        return static_cast<long long>(
            std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count());
    };
    std::printf("span %s %lld %lld\n", what, ns(from), ns(to));
}

// Reports the start figures on stdout: "shown <peak KiB>".
void ReportShown()
{
    std::printf("shown %ld\n", PeakKiB());
    std::fflush(stdout);
}

// Home and End by key in the tree, rounds times; prints "end <ms>" for each End.
template<typename Check>
void TimeEnd(QAbstractItemView *tree, int rounds, Check lastIsCurrent)
{
    TPaintWatch watch(tree->viewport());
    for (int i = 0; i < rounds; ++i) {
        QTest::keyClick(tree, Qt::Key_Home);
        watch.RunUntil([&] { return !lastIsCurrent(); }, false);
        watch.Reset();
        const Clock::time_point start = Clock::now();
        QTest::keyClick(tree, Qt::Key_End);
        watch.RunUntil(lastIsCurrent);
        std::printf("end %.3f\n", Ms(start, Clock::now()));
    }
    std::fflush(stdout);
}

// Drops the offscreen platform's note on size hints, printed for every window.
void QuietMessages()
{
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &text) {
        if (!text.contains(QLatin1String("propagateSizeHints")))
            std::fprintf(stderr, "%s\n", qPrintable(text));
    });
}

int WidgetChild(const std::string &dir, int rounds)
{
    QuietMessages();
    int argc = 1;
    char name[] = "window_bench";
    char *argv[] = {name, nullptr};
    QApplication app(argc, argv);
    // The same configuration file the window reads: one row for each alias, named by its
    // sections, in the order of the file.
    QFile file(QString::fromStdString(dir + "/bench.cfg"));
    if (!file.open(QIODevice::ReadOnly))
        Die("cannot read the configuration file");
    QTreeWidget tree;
    tree.setHeaderHidden(true);
    // As the window's tree: one row height for all, so that End does not measure every row.
    tree.setUniformRowHeights(true);
    auto *top = new QTreeWidgetItem(&tree, {QStringLiteral("Databases")});
    QList<QTreeWidgetItem *> items;
    const QByteArray prefix = QByteArrayLiteral("[\\DATABASES\\");
    QByteArray previous;
    while (!file.atEnd()) {
        const QByteArray line = file.readLine();
        if (!line.startsWith(prefix))
            continue;
        const qsizetype end = line.indexOf('\\', prefix.size());
        const QByteArray alias = line.mid(prefix.size(), end - prefix.size());
        if (end > 0 && alias != previous) {
            items << new QTreeWidgetItem({QString::fromUtf8(alias)});
            previous = alias;
        }
    }
    top->addChildren(items);
    top->setExpanded(true);
    tree.setCurrentItem(top);
    tree.resize(1024, 768);
    TPaintWatch watch(tree.viewport());
    tree.show();
    watch.RunUntil([&] { return tree.windowHandle() && tree.windowHandle()->isExposed(); });
    ReportShown();
    tree.setFocus();
    TimeEnd(&tree, rounds, [&] { return tree.currentItem() == top->child(top->childCount() - 1); });
    std::_Exit(0);
}

// A plain save of the file's bytes: written to a new file, flushed to the disk, renamed over a
// copy of the file. Returns the time in ms.
double PlainSave(const std::string &file)
{
    std::ifstream in(file, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string temporary = file + ".plain.tmp";
    const std::string target = file + ".plain";
    const Clock::time_point start = Clock::now();
    const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || write(fd, bytes.data(), bytes.size()) != ssize_t(bytes.size()) || fsync(fd) != 0)
        Die("the plain save failed");
    close(fd);
    if (rename(temporary.c_str(), target.c_str()) != 0)
        Die("the plain save failed");
    return Ms(start, Clock::now());
}

// The inspector's row of USER NAME for the alias shown.
int UserNameRow(TPropExplBox *box)
{
    for (int r = 0; r < box->Count(); ++r) {
        if (box->Item(r)->Name() == QLatin1String("USER NAME"))
            return r;
    }
    Die("the alias shows no USER NAME row");
}

// Types value as the new USER NAME in the inspector's editor and commits it with Return.
void EditUserName(TBusyWatchUI &ui, TPropExplBox *box, const QString &value)
{
    box->SetCurrentIndex(UserNameRow(box));
    box->Editor()->setFocus();
    box->Editor()->selectAll();
    QTest::keyClicks(box->Editor(), value);
    TimeCommand(ui, "commit", [&] { QTest::keyClick(box->Editor(), Qt::Key_Return); });
}

QAction *Command(TDbExplorerForm *form, const char *name)
{
    QAction *action = form->findChild<QAction *>(QString::fromLatin1(name));
    if (!action)
        Die(std::string("the window has no command ") + name);
    if (!action->isEnabled())
        Die(std::string("the command ") + name + " is not offered");
    return action;
}

// For the alias in the middle of the list, rounds times: a new USER NAME typed and committed
// with Return, then Apply, then a plain save of the file; a second edit committed, then
// Cancel. Prints "commit", "apply", "plain" and "cancel" figures for each round.
void TimeEditCommands(TBusyWatchUI &ui, TDbExplorerForm *form, TExplorerTree *tree,
                      const QModelIndex &top, int rows, int rounds, const std::string &file)
{
    auto *title = form->findChild<QLabel *>(QStringLiteral("DataInfoLine"));
    auto *box = form->findChild<TPropExplBox *>(QStringLiteral("PropList"));
    if (QAction *confirm = form->findChild<QAction *>(QStringLiteral("MShowConfirms")))
        confirm->setChecked(false);
    if (rows <= 0 || !title || !box)
        Die("the window offers no alias to edit");
    const QModelIndex middle = tree->Model()->index(rows / 2, 0, top);
    const QString alias = middle.data().toString();
    tree->setFocus();
    tree->setCurrentIndex(middle);
    TPaintWatch watch(tree->viewport());
    watch.RunUntil([&] { return title->text().contains(alias) && box->Count() > 0; }, false);
    QString last;
    for (int i = 0; i < rounds; ++i) {
        last = QStringLiteral("edited%1").arg(i);
        EditUserName(ui, box, last);
        QAction *apply = Command(form, "MApply");
        TimeCommand(ui, "apply", [&] { apply->trigger(); });
        std::printf("plain %.3f\n", PlainSave(file));
        EditUserName(ui, box, QStringLiteral("cancelled%1").arg(i));
        QAction *cancel = Command(form, "MCancel");
        TimeCommand(ui, "cancel", [&] { cancel->trigger(); });
        if (box->Item(UserNameRow(box))->Value() != last)
            Die("Cancel did not bring back the applied value");
    }
    std::ifstream in(file, std::ios::binary);
    const std::string saved((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (saved.find("USER NAME=" + last.toStdString() + "\n") == std::string::npos)
        Die("the edit was not saved to " + file);
    std::fflush(stdout);
}

// Refresh of the Databases top and, where the window offers it, Refresh All, rounds times
// each, with the top current; each to every alias a row again. Prints "refresh" and
// "refreshall" figures.
void TimeRefresh(TBusyWatchUI &ui, TDbExplorerForm *form, TExplorerTree *tree, int rows, int rounds)
{
    const auto selectTop = [&] {
        tree->setFocus();
        tree->setCurrentIndex(tree->Model()->IndexOf(tree->Model()->TopNode()));
        QApplication::processEvents();
    };
    const auto shownAgain = [&] {
        const QModelIndex top = tree->Model()->IndexOf(tree->Model()->TopNode());
        return tree->isExpanded(top) && tree->Model()->rowCount(top) == rows;
    };
    selectTop();
    const auto *all = form->findChild<QAction *>(QStringLiteral("MRefreshAll"));
    // Refresh All is in the menus with -ZaV only; its command is there all the same.
    const bool allOffered = all && all->isEnabled();
    for (const char *name : {"MRefresh", "MRefreshAll"}) {
        const bool everything = std::strcmp(name, "MRefreshAll") == 0;
        for (int i = 0; i < rounds && (allOffered || !everything); ++i) {
            selectTop();
            QAction *refresh = Command(form, name);
            const Clock::time_point from = Clock::now();
            TimeCommand(ui, everything ? "refreshall" : "refresh", [&] { refresh->trigger(); });
            ReportSpan(everything ? "refreshall" : "refresh", from, Clock::now());
            if (!shownAgain())
                Die(std::string(name) + " did not show every alias again");
        }
    }
    std::fflush(stdout);
}

// Another program saves the file (a changed copy renamed over it), rounds times: the window
// notices and takes it in. Prints "external <ms>": the longest time its event loop did not run,
// from the save until the engine has taken the file and the window is idle again.
void TimeExternalSave(TSession &session, const std::string &file, int rounds)
{
    std::string from = "\nUSER NAME=user1\n";
    for (int i = 0; i < rounds; ++i) {
        std::ifstream in(file, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const size_t at = bytes.find(from);
        if (at == std::string::npos)
            Die("the file lost the value another program changes");
        const std::string to = "\nUSER NAME=theirs" + std::to_string(i) + "\n";
        bytes.replace(at, from.size(), to);
        from = to;
        const quint32 taken = session.ConfigTakenFromDisk();
        {
            std::ofstream out(file + ".theirs", std::ios::binary);
            out << bytes;
        }
        const Clock::time_point saved = Clock::now();
        if (rename((file + ".theirs").c_str(), file.c_str()) != 0)
            Die("another program's save failed");
        double longest = 0;
        Clock::time_point last = Clock::now();
        const Clock::time_point give = last + std::chrono::seconds(60);
        std::optional<Clock::time_point> takenAt;
        // Until the file is taken in, and a moment longer for what that asked to be done.
        while (!takenAt || Clock::now() - *takenAt < std::chrono::milliseconds(300)) {
            QApplication::processEvents();
            const Clock::time_point now = Clock::now();
            longest = std::max(longest, Ms(last, now));
            last = now;
            if (!takenAt && session.ConfigTakenFromDisk() != taken)
                takenAt = now;
            if (now > give)
                Die("the window never took in another program's save");
        }
        ReportSpan("external", saved, Clock::now());
        std::printf("external %.3f\n", longest);
    }
    std::fflush(stdout);
}

int WindowChild(const std::string &dir, int rounds, bool startOnly)
{
    QuietMessages();
    int argc = 1;
    char name[] = "myradmin";
    char *argv[] = {name, nullptr};
    TMyrApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("MYR Administrator"));
    TBusyWatchUI ui;
    SetCurrentUI(&ui);
    const std::unique_ptr<TAdminContext> context = StartAdministrator(ui);
    // Started without arguments: the engine loads the registered default, the big file.
    const std::unique_ptr<TDbExplorerForm> window = StartUp(*context, {QStringLiteral("myradmin")});
    TDbExplorerForm *form = window.get();
    form->resize(1024, 768);
    TExplorerTree *tree = form->CurrentTree();
    if (!tree)
        Die("the window shows no tree");
    TPaintWatch watch(tree->viewport());
    form->show();
    const QModelIndex top = tree->Model()->IndexOf(tree->Model()->TopNode());
    watch.RunUntil([&] {
        return form->windowHandle() && form->windowHandle()->isExposed() && tree->isExpanded(top);
    });
    ReportShown();
    const int rows = tree->Model()->rowCount(top);
    std::printf("rows %d\n", rows);
    // The window the outside probe pings (an X window under the xcb platform).
    std::printf("window %llu\n", static_cast<unsigned long long>(form->winId()));
    std::fflush(stdout);
    if (startOnly)
        std::_Exit(0);
    // Screenshots of the expanded list at the top and after End, at two window sizes.
    if (const QString shots = qEnvironmentVariable("MYR_BENCH_SHOTS"); !shots.isEmpty()) {
        tree->setFocus();
        for (const QSize size : {QSize(1024, 768), QSize(800, 600)}) {
            form->resize(size);
            const QString suffix =
                QStringLiteral("-%1-%2x%3").arg(rows).arg(size.width()).arg(size.height());
            QTest::keyClick(tree, Qt::Key_Home);
            QApplication::processEvents();
            form->grab().save(shots + QStringLiteral("/window-top") + suffix +
                              QStringLiteral(".png"));
            QTest::keyClick(tree, Qt::Key_End);
            QApplication::processEvents();
            QApplication::processEvents();
            form->grab().save(shots + QStringLiteral("/window-end") + suffix +
                              QStringLiteral(".png"));
        }
        form->resize(1024, 768);
    }

    // Down from the first alias through the next ones: each to its pages filled.
    auto *title = form->findChild<QLabel *>(QStringLiteral("DataInfoLine"));
    auto *box = form->findChild<TPropExplBox *>(QStringLiteral("PropList"));
    tree->setFocus();
    tree->setCurrentIndex(tree->Model()->index(0, 0, top));
    QApplication::processEvents();
    for (int i = 1; i <= 2 * rounds && i < rows; ++i) {
        const QString alias = tree->Model()->index(i, 0, top).data().toString();
        watch.Reset();
        const Clock::time_point start = Clock::now();
        QTest::keyClick(tree, Qt::Key_Down);
        watch.RunUntil(
            [&] { return title && title->text().contains(alias) && box && box->Count() > 0; });
        std::printf("select %.3f\n", Ms(start, Clock::now()));
    }
    TimeEnd(tree, rounds, [&] { return tree->currentIndex().row() == rows - 1; });
    TimeEditCommands(ui, form, tree, top, rows, rounds, dir + "/bench.cfg");
    TimeRefresh(ui, form, tree, rows, rounds);
    TimeExternalSave(context->EngineSession(), dir + "/bench.cfg", rounds);
    std::_Exit(0);
}

// ------------------------------------------------------------------------------------------------
// Parent

// The window's pauses seen from outside the process: a second X client sends the window
// _NET_WM_PING messages through the X server and times the replies. A ping is sent when the last
// was answered and a millisecond has passed, so a reply N ms late means the window's event loop
// did not run for about N ms.
class TPingProbe {
public:
    struct TPing {
        Clock::time_point sent, answered;
    };

    TPingProbe(const std::string &display, uint32_t window) : m_window(window)
    {
        m_connection = xcb_connect(display.c_str(), nullptr);
        if (xcb_connection_has_error(m_connection))
            Die("the probe cannot reach the X server " + display);
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        m_protocols = Atom("WM_PROTOCOLS");
        m_ping = Atom("_NET_WM_PING");
        // The window answers on the root window, to the clients that watch its structure.
        const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        xcb_change_window_attributes(m_connection, m_root, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(m_connection);
        m_thread = std::thread([this] { Run(); });
    }
    ~TPingProbe()
    {
        Stop();
        xcb_disconnect(m_connection);
    }
    TPingProbe(const TPingProbe &) = delete;
    TPingProbe &operator=(const TPingProbe &) = delete;

    // Ends the pings; returns those answered.
    const std::vector<TPing> &Stop()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        return m_pings;
    }

private:
    xcb_atom_t Atom(const char *name)
    {
        xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
            m_connection, xcb_intern_atom(m_connection, 0, uint16_t(std::strlen(name)), name),
            nullptr);
        if (!reply)
            Die(std::string("the probe cannot name the atom ") + name);
        const xcb_atom_t atom = reply->atom;
        std::free(reply);
        return atom;
    }

    void Run()
    {
        for (uint32_t serial = 1; !m_stop; ++serial) {
            xcb_client_message_event_t ping = {};
            ping.response_type = XCB_CLIENT_MESSAGE;
            ping.format = 32;
            ping.window = m_window;
            ping.type = m_protocols;
            ping.data.data32[0] = m_ping;
            ping.data.data32[1] = serial;
            ping.data.data32[2] = m_window;
            const Clock::time_point sent = Clock::now();
            xcb_send_event(m_connection, 0, m_window, XCB_EVENT_MASK_NO_EVENT,
                           reinterpret_cast<const char *>(&ping));
            xcb_flush(m_connection);
            bool answered = false;
            while (!answered && !m_stop) {
                while (xcb_generic_event_t *event = xcb_poll_for_event(m_connection)) {
                    const auto *reply = reinterpret_cast<xcb_client_message_event_t *>(event);
                    answered = answered ||
                               ((event->response_type & 0x7f) == XCB_CLIENT_MESSAGE &&
                                reply->type == m_protocols && reply->data.data32[0] == m_ping &&
                                reply->data.data32[1] == serial);
                    std::free(event);
                }
                if (xcb_connection_has_error(m_connection))
                    return;
                if (!answered) {
                    pollfd wait = {xcb_get_file_descriptor(m_connection), POLLIN, 0};
                    poll(&wait, 1, 50);
                }
            }
            if (!answered)
                return;
            m_pings.push_back({sent, Clock::now()});
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    xcb_connection_t *m_connection = nullptr;
    xcb_window_t m_window;
    xcb_window_t m_root = 0;
    xcb_atom_t m_protocols = 0, m_ping = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
    std::vector<TPing> m_pings;
};

// The longest wait for an answer within [from, to]: of each ping out then, the time from its
// sending (or from, when it was sent before: what the benchmark's own steps held up before the
// span is no pause of the window's) to its answer.
double LongestPing(const std::vector<TPingProbe::TPing> &pings, Clock::time_point from,
                   Clock::time_point to)
{
    double longest = 0;
    for (const TPingProbe::TPing &ping : pings) {
        if (ping.sent <= to && ping.answered >= from)
            longest = std::max(longest, Ms(std::max(ping.sent, from), ping.answered));
    }
    return longest;
}

// A child's figures: the start, and each timed figure by its name ("select", "end", "commit",
// ...; "commit bare" for the part of a command's time without a wait cursor).
struct TRun {
    double shownMs = 0;  // start to shown, wall
    long peakKiB = 0;
    int rows = -1;
    std::map<std::string, std::vector<double>> timed;
};

std::string Self()
{
    char buf[4096];
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0)
        Die("cannot find the benchmark's own program");
    return std::string(buf, size_t(n));
}

// The X display of the run when the children show their windows there (empty: none); the
// window children's pauses are then timed from outside too (TPingProbe).
std::string g_display;

TRun RunChild(const std::string &kind, const std::string &dir, int rounds,
              const std::string &platform, const std::string &program = Self())
{
    int out[2];
    if (pipe(out) != 0)
        Die("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    const std::string self = program;
    const std::string roundsText = std::to_string(rounds);
    std::vector<std::string> env = {"MYR_SYSTEM_REGISTRY=" + dir + "/system.reg",
                                    "MYR_USER_REGISTRY=" + dir + "/user.reg",
                                    "ODBCINI=" + dir + "/odbc.ini",
                                    "ODBCSYSINI=" + dir + "/sys",
                                    "HOME=" + dir + "/home",
                                    "XDG_RUNTIME_DIR=" + dir + "/home",
                                    "QT_QPA_PLATFORM=" + platform};
    if (!g_display.empty())
        env.push_back("DISPLAY=" + g_display);
    for (char **e = environ; *e; ++e) {
        const std::string var = *e;
        const std::string key = var.substr(0, var.find('='));
        if (key != "MYR_SYSTEM_REGISTRY" && key != "MYR_USER_REGISTRY" && key != "ODBCINI" &&
            key != "ODBCSYSINI" && key != "HOME" && key != "QT_QPA_PLATFORM" &&
            key != "XDG_RUNTIME_DIR" && (g_display.empty() || key != "DISPLAY"))
            env.push_back(var);
    }
    std::vector<char *> envp;
    for (std::string &e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> args = {self, "--child", kind, dir, roundsText};
    std::vector<char *> argv;
    for (std::string &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    pid_t pid = 0;
    const Clock::time_point start = Clock::now();
    if (posix_spawn(&pid, self.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0)
        Die("cannot start a child");
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    FILE *in = fdopen(out[0], "r");
    TRun run;
    char line[256];
    std::unique_ptr<TPingProbe> probe;
    std::vector<std::tuple<std::string, Clock::time_point, Clock::time_point>> spans;
    while (std::fgets(line, sizeof line, in)) {
        char word[32] = {}, what[32] = {};
        long long from = 0, to = 0;
        if (std::sscanf(line, "span %31s %lld %lld", what, &from, &to) == 3) {
            spans.emplace_back(what, Clock::time_point(std::chrono::nanoseconds(from)),
                               Clock::time_point(std::chrono::nanoseconds(to)));
            continue;
        }
        double value = 0, bare = 0;
        const int read = std::sscanf(line, "%31s %lf %lf", word, &value, &bare);
        if (read < 2)
            continue;
        const std::string key = word;
        if (key == "window") {
            // Only the children that go on to Refresh and the save are pinged.
            if (!g_display.empty() && !probe && kind == "window")
                probe = std::make_unique<TPingProbe>(g_display, uint32_t(value));
        } else if (key == "shown") {
            run.shownMs = Ms(start, Clock::now());
            run.peakKiB = long(value);
        } else if (key == "rows") {
            run.rows = int(value);
        } else {
            run.timed[key].push_back(value);
            if (read == 3)
                run.timed[key + " bare"].push_back(bare);
        }
    }
    std::fclose(in);
    int status = 0;
    waitpid(pid, &status, 0);
    if (probe) {
        const std::vector<TPingProbe::TPing> &pings = probe->Stop();
        run.timed["pings"].push_back(double(pings.size()));
        for (const auto &[what, from, to] : spans)
            run.timed["ping " + what].push_back(LongestPing(pings, from, to));
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || run.shownMs == 0)
        Die("the " + kind + " child failed");
    return run;
}

struct TFigures {
    std::vector<double> shown, peak;
    std::map<std::string, std::vector<double>> timed;
    int rows = -1;
    void Add(const TRun &run)
    {
        shown.push_back(run.shownMs);
        peak.push_back(double(run.peakKiB) / 1024.0);
        for (const auto &[key, values] : run.timed)
            timed[key].insert(timed[key].end(), values.begin(), values.end());
        rows = run.rows;
    }
    const std::vector<double> &operator[](const std::string &key) { return timed[key]; }
};

// Two kinds of child in turns, rounds times, so that both meet the same machine load; each
// child runs its in-process figures childRounds times.
std::pair<TFigures, TFigures> RunInTurns(const std::string &kindA, const std::string &dirA,
                                         const std::string &kindB, const std::string &dirB,
                                         int rounds, int childRounds, const std::string &platform)
{
    std::pair<TFigures, TFigures> figures;
    for (int r = 0; r < rounds; ++r) {
        figures.first.Add(RunChild(kindA, dirA, childRounds, platform));
        figures.second.Add(RunChild(kindB, dirB, childRounds, platform));
    }
    return figures;
}

// Starts an X server of its own (Xvfb on a free display); returns its process and sets
// g_display.
pid_t StartXvfb()
{
    int fds[2];
    if (pipe(fds) != 0)
        Die("pipe");
    const std::string fd = std::to_string(fds[1]);
    const char *args[] = {"Xvfb",         "-displayfd", fd.c_str(), "-screen", "0",
                          "1280x1024x24", "-nolisten",  "tcp",      nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, "Xvfb", nullptr, nullptr, const_cast<char **>(args), environ) != 0)
        Die("cannot start Xvfb");
    close(fds[1]);
    char number[32] = {};
    ssize_t got = 0;
    while (got < ssize_t(sizeof number) - 1) {
        const ssize_t n = read(fds[0], number + got, sizeof number - 1 - size_t(got));
        if (n <= 0 || std::memchr(number, '\n', size_t(got + n)))
            break;
        got += n;
    }
    close(fds[0]);
    if (!std::strchr(number, '\n'))
        Die("Xvfb named no display");
    g_display = ":" + std::string(number, std::strcspn(number, "\n"));
    return pid;
}

std::vector<int> ParseSizes(const std::string &text)
{
    std::vector<int> sizes;
    size_t from = 0;
    while (from <= text.size()) {
        const size_t comma = text.find(',', from);
        const std::string part = text.substr(from, comma - from);
        if (!part.empty())
            sizes.push_back(std::atoi(part.c_str()));
        if (comma == std::string::npos)
            break;
        from = comma + 1;
    }
    return sizes;
}

// One row of the table: the medians of a and b (none when b is empty) and, when asked for,
// their ratio; then the median of an earlier build's window (when it ran) and its ratio to b.
void PrintRow(int size, const char *what, const std::vector<double> &a,
              const std::vector<double> &b, const char *unit, bool withRatio = true,
              const std::vector<double> &earlier = {})
{
    const double ma = Median(a), mb = Median(b), me = Median(earlier);
    char left[32], right[32], ratio[16] = "", before[32] = "", beforeRatio[16] = "";
    std::snprintf(left, sizeof left, "%.1f %s", ma, unit);
    if (b.empty()) {
        std::snprintf(right, sizeof right, "-");
    } else {
        std::snprintf(right, sizeof right, "%.1f %s", mb, unit);
        if (withRatio) {
            std::snprintf(ratio, sizeof ratio, "%.2fx", mb > 0 ? ma / mb : 0);
            if (!earlier.empty())
                std::snprintf(beforeRatio, sizeof beforeRatio, "%.2fx", mb > 0 ? me / mb : 0);
        }
    }
    if (!earlier.empty())
        std::snprintf(before, sizeof before, "%.1f %s", me, unit);
    std::printf("%-8d | %-34s | %10s | %10s | %6s | %10s | %6s\n", size, what, left, right, ratio,
                before, beforeRatio);
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc >= 5 && std::strcmp(argv[1], "--child") == 0) {
        const int rounds = std::atoi(argv[4]);
        if (std::strcmp(argv[2], "widget") == 0)
            return WidgetChild(argv[3], rounds);
        return WindowChild(argv[3], rounds, std::strcmp(argv[2], "start") == 0);
    }
    std::vector<int> sizes = {10000, 100000};
    int sources = 10000;
    int rounds = 5;
    std::string platform = "offscreen";
    bool keep = false;
    std::string other, otherEngine;
    for (int i = 1; i < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--keep") {
            keep = true;  // the files stay for a profiler's run of a child
            --i;
        } else if (i + 1 >= argc) {
            Die("usage: window_bench [--sizes 10000,100000] [--sources N] [--rounds N] "
                "[--platform offscreen|xcb|xvfb] [--other PATH] [--keep]");
        } else if (option == "--sizes")
            sizes = ParseSizes(argv[i + 1]);
        else if (option == "--sources")
            sources = std::max(1, std::atoi(argv[i + 1]));
        else if (option == "--rounds")
            rounds = std::max(1, std::atoi(argv[i + 1]));
        else if (option == "--platform")
            platform = argv[i + 1];
        else if (option == "--other")
            other = std::filesystem::absolute(argv[i + 1]).string();
        else
            Die("usage: window_bench [--sizes 10000,100000] [--sources N] [--rounds N] "
                "[--platform offscreen|xcb|xvfb] [--other PATH] [--keep]");
    }
    // An earlier build's benchmark: its window children, with its own engine, run in turns with
    // this build's.
    if (!other.empty())
        otherEngine =
            std::filesystem::path(other).parent_path().parent_path().parent_path() / "engine";
    // xvfb: the children show their windows on an X server of the run's own, and an outside
    // probe times the window's answers (TPingProbe); xcb with DISPLAY set does the same there.
    if (platform == "xvfb") {
        g_xvfb = StartXvfb();
        platform = "xcb";
    } else if (platform == "xcb" && std::getenv("DISPLAY")) {
        g_display = std::getenv("DISPLAY");
    }
    char base[] = "/tmp/window_bench.XXXXXX";
    if (!mkdtemp(base))
        Die("cannot make a temporary folder");

    std::printf("%-8s | %-34s | %10s | %10s | %6s | %10s | %6s\n", "aliases", "figure (median)",
                "window", "QTreeWidget", "ratio", "before", "ratio");
    for (int size : sizes) {
        const std::string dir = std::string(base) + "/" + std::to_string(size);
        const std::string otherDir = dir + "-other";
        TFigures window, widget, before;
        for (int r = 0; r < rounds; ++r) {
            // Each round from the same files (a child saves its edits), left alone for longer
            // than a reader waits for a file changed in place to settle.
            WriteFiles(dir, size);
            if (!other.empty())
                WriteFiles(otherDir, size, otherEngine);
            usleep(250'000);
            window.Add(RunChild("window", dir, 3, platform));
            widget.Add(RunChild("widget", dir, 3, platform));
            if (!other.empty())
                before.Add(RunChild("window", otherDir, 3, platform, other));
        }
        if (window.rows != size)
            std::printf("warning: the tree showed %d rows under Databases, not %d\n", window.rows,
                        size);
        auto row = [&](const char *what, const std::vector<double> &a, const std::vector<double> &b,
                       const char *unit, bool withRatio = true,
                       const std::vector<double> &earlier = {}) {
            PrintRow(size, what, a, b, unit, withRatio, earlier);
        };
        auto header = [size](const char *left, const char *right) {
            std::printf("%-8d | %-34s | %10s | %10s | %6s |\n", size, "", left, right, "");
        };
        const auto longest = [](const std::vector<double> &values) {
            return values.empty()
                       ? std::vector<double>{}
                       : std::vector<double>{*std::max_element(values.begin(), values.end())};
        };
        row("start to tree shown expanded", window.shown, widget.shown, "ms", true, before.shown);
        row("peak memory (VmHWM) when shown", window.peak, widget.peak, "MiB", true, before.peak);
        row("select an alias to pages filled", window["select"], {}, "ms", true, before["select"]);
        row("End to painted", window["end"], widget["end"], "ms", true, before["end"]);
        header("window", "plain save");
        row("Apply of one edit", window["apply"], window["plain"], "ms", true, before["apply"]);
        header("window", "no cursor");
        const std::pair<const char *, const char *> commands[] = {
            {"commit", "commit one edited property"},
            {"apply", "Apply of one edit"},
            {"cancel", "Cancel of one edit"},
            {"refresh", "Refresh of Databases"},
            {"refreshall", "Refresh All (where offered)"}};
        for (const auto &[key, what] : commands) {
            if (!window[key].empty())
                row(what, window[key], window[std::string(key) + " bare"], "ms", false,
                    before[key]);
        }
        std::printf("         | (no cursor: the part of the time the window showed no wait "
                    "cursor)\n");
        header("longest", "");
        row("Refresh of Databases, longest", longest(window["refresh"]), {}, "ms", false,
            longest(before["refresh"]));
        row("another program saves: pause", window["external"], {}, "ms", false,
            before["external"]);
        row("another program saves: longest", longest(window["external"]), {}, "ms", false,
            longest(before["external"]));
        if (!window["ping refresh"].empty()) {
            header("outside", "");
            row("Refresh of Databases: ping pause", window["ping refresh"], {}, "ms", false,
                before["ping refresh"]);
            row("Refresh of Databases: ping longest", longest(window["ping refresh"]), {}, "ms",
                false, longest(before["ping refresh"]));
            row("another program saves: ping pause", window["ping external"], {}, "ms", false,
                before["ping external"]);
            row("another program saves: ping longest", longest(window["ping external"]), {}, "ms",
                false, longest(before["ping external"]));
            std::printf("         | (outside: the longest reply to _NET_WM_PING through the X "
                        "server while the command or the save ran; %.0f pings a child)\n",
                        Median(window["pings"]));
        }
        std::fflush(stdout);
    }
    {
        // Start-up with data sources against start-up with as many stored aliases.
        const std::string odbcDir = std::string(base) + "/sources" + std::to_string(sources);
        const std::string storedDir = std::string(base) + "/stored" + std::to_string(sources);
        WriteSourceFiles(odbcDir, sources);
        WriteFiles(storedDir, sources);
        usleep(250'000);
        auto [fromSources, fromStored] =
            RunInTurns("start", odbcDir, "start", storedDir, rounds, 1, platform);
        if (fromSources.rows != sources)
            std::printf("warning: the tree showed %d virtual aliases, not %d\n", fromSources.rows,
                        sources);
        std::printf("%-8d | %-34s | %10s | %10s | %6s |\n", sources, "", "sources", "stored", "");
        PrintRow(sources, "start to tree shown expanded", fromSources.shown, fromStored.shown,
                 "ms");
        std::printf("         | (rows shown: %d from data sources, %d stored)\n", fromSources.rows,
                    fromStored.rows);
        std::fflush(stdout);
    }
    StopXvfb();
    std::error_code ignored;
    if (keep)
        std::printf("files kept in %s\n", base);
    else
        std::filesystem::remove_all(base, ignored);
    return 0;
}
