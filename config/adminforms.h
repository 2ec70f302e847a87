#pragma once

// TAdminForms: the administrator's own forms ("Options", "MYR Version Information", "New ODBC
// Driver", "New Database Alias") as typed requests and results. They belong to the
// Configuration and Databases trees, not to the framework's user-interface seam: the window's
// user interface implements both, a test's scripted one too, and a user interface without
// them answers every form "cancelled".

#include "framework/helpcontexts.h"

#include <QFlags>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class TZaVContext;

// The configuration modes the trees show, as "Options" offers them. The bits are the engine's
// own (TConfigMode, shell/configmodes.h); ViewModesOf and ConfigModesOf (config/saveoptions.h)
// convert between the two.
enum class TViewMode : quint8 {
    Virtual = 0x1,
    Persistent = 0x2,
    Session = 0x4,
};
Q_DECLARE_FLAGS(TViewModes, TViewMode)
Q_DECLARE_OPERATORS_FOR_FLAGS(TViewModes)
inline constexpr TViewModes kAllViewModes =
    TViewMode::Virtual | TViewMode::Persistent | TViewMode::Session;

// "Options": save format and configuration modes to view.
struct TSaveOptionRequest {
    bool SaveWin31 = false;  // "Windows &3.1 and Windows 95/NT" checked, else "Windows &95/NT only"
    TViewModes ViewMask = kAllViewModes;
    THelpContext HelpContext = THelpContext::None;
};
struct TSaveOptionAnswer {
    bool SaveWin31 = false;
    TViewModes ViewMask = kAllViewModes;
};

// "MYR Version Information": the grid, title row first, and the form's help context.
struct TVersionInfoRequest {
    QList<QStringList> Rows;
    THelpContext HelpContext = THelpContext::None;
};

// "New ODBC Driver".
struct TOdbcDriverEntry {
    QString Name;             // the ODBC driver's description
    QStringList DataSources;  // its data sources, in list order
};
struct TNewOdbcDriverAnswer {
    QString DriverName;       // the engine driver's new name
    QString OdbcDriver;       // text of the ODBC driver list; empty when it holds none
    QStringList DataSources;  // the selected data sources, in list order
};
struct TNewOdbcDriverRequest {
    QList<TOdbcDriverEntry> Drivers;
    THelpContext HelpContext = THelpContext::None;
    // Called on OK; false keeps the form open (it has told the user why). An exception it
    // raises is reported as the application reports errors (nothing for EAbortOp) and keeps
    // the form open.
    std::function<bool(const TNewOdbcDriverAnswer &)> Accept;
};

// "New Database Alias".
struct TNewAliasRequest {
    QStringList DriverNames;  // in the engine's order; the first is selected
    THelpContext HelpContext = HelpContext::NewAlias;
};

class TAdminForms {
public:
    virtual ~TAdminForms() = default;

    virtual std::optional<TSaveOptionAnswer> SaveOptions(const TSaveOptionRequest &request) = 0;
    virtual void VersionInfo(const TVersionInfoRequest &request) = 0;
    virtual std::optional<TNewOdbcDriverAnswer>
    NewOdbcDriver(const TNewOdbcDriverRequest &request) = 0;
    virtual std::optional<QString> NewAlias(const TNewAliasRequest &request) = 0;
};

// The forms of the context's user interface; when it has none, forms that show nothing and
// answer "cancelled".
TAdminForms &AdminForms(const TZaVContext &context);
