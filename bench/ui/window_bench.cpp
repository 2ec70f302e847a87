// The main window with 10,000 and 100,000 aliases in its configuration file, against a plain
// Qt program (a QTreeWidget under one "Databases" item holding the same names), measured in one
// run, medians of several rounds:
//   whole process: from starting the program to the Databases tree shown expanded (every alias
//     a row, the window mapped and its tree painted); the peak memory (VmHWM) at that point;
//   in process, in the same children once shown: selecting an alias by key to its pages filled
//     (Down in the tree, the Definition page titled for the new alias and its rows shown), and
//     End in the tree from the key press to the tree painted with the last row current (Home
//     and End alternate; End is timed).
// Each child is the benchmark's own program started again ("--child window|widget DIR"): the
// window child starts the way myradmin does (units, then StartUp without arguments, so that
// the engine loads the registered default: the big file), with temporary machine and user
// hives, odbc.ini and odbcinst.ini.
//
// usage: window_bench [--sizes 10000,100000] [--rounds N] [--platform offscreen|xcb] [--keep]
//   --keep leaves the files (printed at the end) for running a child under a profiler.
//   With MYR_BENCH_SHOTS naming a folder, the window child saves screenshots of the list at the
//   top and after End, at 1024x768 and 800x600, there.
#include "app/startup.h"
#include "config/configunit.h"
#include "databases/aliasclasses.h"
#include "databases/databasesunit.h"
#include "databases/inputreq.h"
#include "framework/startup.h"
#include "framework/userinterface.h"
#include "framework/zavroot.h"
#include "ui/application.h"
#include "ui/explorermodel.h"
#include "ui/mainwindow.h"
#include "ui/propexplbox.h"
#include "ui/qtuserinterface.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QTest>
#include <QTreeWidget>
#include <QWindow>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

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

[[noreturn]] void Die(const std::string &why)
{
    std::fprintf(stderr, "window_bench: %s\n", why.c_str());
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
// names as data sources in odbc.ini, odbcinst.ini naming the SQLite driver, the names one a
// line for the plain program, and a folder for the hives.
void WriteFiles(const std::string &dir, int aliases)
{
    mkdir(dir.c_str(), 0755);
    mkdir((dir + "/sys").c_str(), 0755);
    mkdir((dir + "/home").c_str(), 0700);
    const int width = aliases > 10000 ? 6 : 5;
    std::ofstream cfg(dir + "/bench.cfg", std::ios::binary);
    std::ofstream odbc(dir + "/odbc.ini", std::ios::binary);
    std::ofstream names(dir + "/names.txt", std::ios::binary);
    cfg << ";MYRCFG 1 UTF-8\n";
    for (int i = 0; i < aliases; ++i) {
        const std::string name = AliasName(i, width);
        cfg << "\n[\\DATABASES\\" << name
            << "\\DB INFO]\nTYPE=" << (i % 2 ? "STANDARD" : "SQLITEBRIDGE") << "\n\n[\\DATABASES\\"
            << name << "\\DB OPEN]\nODBC DSN=" << name << "\nUSER NAME=user" << i
            << "\nOPEN MODE=READ/WRITE\nSCHEMA CACHE SIZE=8\nBATCH COUNT=200\n";
        odbc << "[" << name << "]\nDriver=SQLite3\nDatabase=/tmp/db" << i
             << ".db\nDescription=bench\n\n";
        names << name << "\n";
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
    QFile file(QString::fromStdString(dir + "/names.txt"));
    if (!file.open(QIODevice::ReadOnly))
        Die("cannot read the names");
    QTreeWidget tree;
    tree.setHeaderHidden(true);
    auto *top = new QTreeWidgetItem(&tree, {QStringLiteral("Databases")});
    QList<QTreeWidgetItem *> items;
    while (!file.atEnd()) {
        const QByteArray line = file.readLine().trimmed();
        if (!line.isEmpty())
            items << new QTreeWidgetItem({QString::fromUtf8(line)});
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

int WindowChild(const std::string &dir, int rounds)
{
    QuietMessages();
    int argc = 1;
    char name[] = "myradmin";
    char *argv[] = {name, nullptr};
    TMyrApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("MYR Administrator"));
    TQtUserInterface ui;
    SetCurrentUI(&ui);
    TUnitList units;
    AddDatabasesUnit(units);
    AddConfigUnit(units);
    AddAliasClassesUnit(units);
    units.Initialize();
    TInputReqClass inputRequests;
    TDbExplorerForm *form = nullptr;
    // Started without arguments: the engine loads the registered default, the big file.
    StartUp({QStringLiteral("myradmin")}, &form);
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
    std::_Exit(0);
}

// ------------------------------------------------------------------------------------------------
// Parent

struct TRun {
    double shownMs = 0;  // start to shown, wall
    long peakKiB = 0;
    int rows = -1;
    std::vector<double> select;
    std::vector<double> end;
};

std::string Self()
{
    char buf[4096];
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0)
        Die("cannot find the benchmark's own program");
    return std::string(buf, size_t(n));
}

TRun RunChild(const std::string &kind, const std::string &dir, int rounds,
              const std::string &platform)
{
    int out[2];
    if (pipe(out) != 0)
        Die("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    const std::string self = Self();
    const std::string roundsText = std::to_string(rounds);
    std::vector<std::string> env = {"MYR_SYSTEM_REGISTRY=" + dir + "/system.reg",
                                    "MYR_USER_REGISTRY=" + dir + "/user.reg",
                                    "ODBCINI=" + dir + "/odbc.ini",
                                    "ODBCSYSINI=" + dir + "/sys",
                                    "HOME=" + dir + "/home",
                                    "XDG_RUNTIME_DIR=" + dir + "/home",
                                    "QT_QPA_PLATFORM=" + platform};
    for (char **e = environ; *e; ++e) {
        const std::string var = *e;
        const std::string key = var.substr(0, var.find('='));
        if (key != "MYR_SYSTEM_REGISTRY" && key != "MYR_USER_REGISTRY" && key != "ODBCINI" &&
            key != "ODBCSYSINI" && key != "HOME" && key != "QT_QPA_PLATFORM" &&
            key != "XDG_RUNTIME_DIR")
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
    while (std::fgets(line, sizeof line, in)) {
        char word[32] = {};
        double value = 0;
        if (std::sscanf(line, "%31s %lf", word, &value) != 2)
            continue;
        const std::string key = word;
        if (key == "shown") {
            run.shownMs = Ms(start, Clock::now());
            run.peakKiB = long(value);
        } else if (key == "rows") {
            run.rows = int(value);
        } else if (key == "select") {
            run.select.push_back(value);
        } else if (key == "end") {
            run.end.push_back(value);
        }
    }
    std::fclose(in);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || run.shownMs == 0)
        Die("the " + kind + " child failed");
    return run;
}

struct TFigures {
    std::vector<double> shown, peak, select, end;
    int rows = -1;
    void Add(const TRun &run)
    {
        shown.push_back(run.shownMs);
        peak.push_back(double(run.peakKiB) / 1024.0);
        select.insert(select.end(), run.select.begin(), run.select.end());
        end.insert(end.end(), run.end.begin(), run.end.end());
        rows = run.rows;
    }
};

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

}  // namespace

int main(int argc, char **argv)
{
    if (argc >= 5 && std::strcmp(argv[1], "--child") == 0) {
        const int rounds = std::atoi(argv[4]);
        return std::strcmp(argv[2], "window") == 0 ? WindowChild(argv[3], rounds)
                                                   : WidgetChild(argv[3], rounds);
    }
    std::vector<int> sizes = {10000, 100000};
    int rounds = 5;
    std::string platform = "offscreen";
    bool keep = false;
    for (int i = 1; i < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--keep") {
            keep = true;  // the files stay for a profiler's run of a child
            --i;
        } else if (i + 1 >= argc) {
            Die("usage: window_bench [--sizes 10000,100000] [--rounds N] [--platform NAME] "
                "[--keep]");
        } else if (option == "--sizes")
            sizes = ParseSizes(argv[i + 1]);
        else if (option == "--rounds")
            rounds = std::max(1, std::atoi(argv[i + 1]));
        else if (option == "--platform")
            platform = argv[i + 1];
        else
            Die("usage: window_bench [--sizes 10000,100000] [--rounds N] [--platform NAME] "
                "[--keep]");
    }
    char base[] = "/tmp/window_bench.XXXXXX";
    if (!mkdtemp(base))
        Die("cannot make a temporary folder");

    std::printf("%-8s | %-34s | %10s | %10s | %6s\n", "aliases", "figure (median)", "window",
                "QTreeWidget", "ratio");
    for (int size : sizes) {
        const std::string dir = std::string(base) + "/" + std::to_string(size);
        WriteFiles(dir, size);
        TFigures window, widget;
        for (int r = 0; r < rounds; ++r) {
            // Each round starts both, in turns, so that both meet the same machine load.
            window.Add(RunChild("window", dir, 3, platform));
            widget.Add(RunChild("widget", dir, 3, platform));
        }
        if (window.rows != size)
            std::printf("warning: the tree showed %d rows under Databases, not %d\n", window.rows,
                        size);
        auto row = [&](const char *what, const std::vector<double> &a, const std::vector<double> &b,
                       const char *unit) {
            const double ma = Median(a), mb = Median(b);
            char left[32], right[32], ratio[16] = "";
            std::snprintf(left, sizeof left, "%.1f %s", ma, unit);
            if (b.empty()) {
                std::snprintf(right, sizeof right, "-");
            } else {
                std::snprintf(right, sizeof right, "%.1f %s", mb, unit);
                std::snprintf(ratio, sizeof ratio, "%.2fx", mb > 0 ? ma / mb : 0);
            }
            std::printf("%-8d | %-34s | %10s | %10s | %6s\n", size, what, left, right, ratio);
        };
        row("start to tree shown expanded", window.shown, widget.shown, "ms");
        row("peak memory (VmHWM) when shown", window.peak, widget.peak, "MiB");
        row("select an alias to pages filled", window.select, {}, "ms");
        row("End to painted", window.end, widget.end, "ms");
        std::fflush(stdout);
    }
    std::error_code ignored;
    if (keep)
        std::printf("files kept in %s\n", base);
    else
        std::filesystem::remove_all(base, ignored);
    return 0;
}
