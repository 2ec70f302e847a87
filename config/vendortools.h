#pragma once

// Vendor utility actions: for a node of a database vendor's driver, the vendor's own tools
// (query tools, network setup, server managers), and for ODBC-related nodes the ODBC
// administrator. Each program is looked for in the places the vendor's client software
// registers, then at the location the user last pointed to (remembered under "CFGUtils" in
// the engine key), and finally the user is asked to find it. Programs start without a shell.

#include "framework/actions.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class TUserInterface;

namespace VendorHelp {
constexpr THelpContext OdbcAdmin{4027};
constexpr THelpContext Tool{4030};
constexpr THelpContext CannotFind{4014};
constexpr THelpContext ChooseDirectory{4018};
}  // namespace VendorHelp

// The stand-in for the Windows system directory: the directory of the ODBC driver manager's
// library; empty when it cannot be loaded.
QString SystemDirectory();
// dir and a relative path written with backslashes, joined with this platform's separator.
QString JoinDir(const QString &dir, const QString &relative);
// The program file that path names: path itself, or for a ".exe" name the same name without
// ".exe" (this platform's programs have no extension); nullopt when neither is a file.
std::optional<QString> ExistingProgram(const QString &path);

// One place a program may be: a directory (nullopt when the registry does not give it) and the
// program's name there.
struct TToolCandidate {
    std::function<std::optional<QString>()> Directory;
    QString Program;
};

// Finds a program: the first existing candidate; else the remembered location valueName under
// CFGUtils; else, after asking, the program (or one of alternatives) in a directory the user
// chooses through ui (remembered when it is there). question replaces "Cannot find program.  Do
// you want to find it yourself?". nullopt when it is nowhere.
std::optional<QString> FindTool(TUserInterface &ui, const QList<TToolCandidate> &candidates,
                                const QString &valueName, const QString &program,
                                const QString &question = {}, const QStringList &alternatives = {});
// Starts a found program with its directory as working directory; failures are not reported.
void StartTool(const QString &path);

// How a vendor tool starts: with its directory as working directory, and for some also as the
// program's own current directory while it starts (the DB2 client setup looks there).
enum class TToolStart { InItsDirectory, FromItsDirectory };

// One vendor tool: the menu caption, the driver type name of the nodes it is offered on, the
// places it may be, the value under CFGUtils that remembers where the user found it, and the
// program name asked for.
struct TVendorToolSpec {
    QString Caption;
    QString TypeName;
    std::function<QList<TToolCandidate>()> Candidates;
    QString ValueName;
    QString Program;
    TToolStart Start = TToolStart::InItsDirectory;
};

// The vendor tools in the order the menu lists them.
const QList<TVendorToolSpec> &VendorTools();

// A vendor tool action: offered (and then always enabled) on nodes of its type name.
class TRAVendorTool : public TERegisteredAction {
public:
    explicit TRAVendorTool(TVendorToolSpec spec);
    TActionState GetState(TExploreObject *object) override;
    void Execute(TExploreObject *object) override;

    const QString &ValueName() const { return m_spec.ValueName; }

private:
    TVendorToolSpec m_spec;
};

// The ODBC administrator: offered on the ODBC driver nodes, the Databases node and ODBC aliases.
class TRAODBCAdmin : public TERegisteredAction {
public:
    TRAODBCAdmin();
    TActionState GetState(TExploreObject *object) override;
    void Execute(TExploreObject *object) override;
};

// Registers the ODBC administrator, the version information and the vendor tools, in the
// order the menu lists them (the registry owns them).
void RegisterVendorActions();
