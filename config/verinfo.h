#pragma once

// Engine version information: for the engine's libraries and the client libraries of the
// vendor the selected node belongs to, where each file is, its version, date, time and size.
// TRAVersionInfo builds the file list and asks the user interface to show it;
// TVerInfoForm turns the list into the grid's rows.

#include "framework/actions.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace VerInfoHelp {
constexpr THelpContext Action{4029};
constexpr THelpContext Form{4016};
}  // namespace VerInfoHelp

// The directory of one listed file; kEngineDir stands for the engine library's own directory.
struct TPathObj {
    static inline const QString kEngineDir = QStringLiteral("MYR");
    QString Path;
};

struct TVerFile {
    QString Name;  // the file name as this platform names the library
    TPathObj Dir;
};
using TVerFileList = QList<TVerFile>;

// The list for a node: its vendor's client libraries, the engine libraries, the system
// library and the libraries registered under "Additional DLLs".
TVerFileList BuildVersionFileList(TExploreObject *node);

// The version window's content.
class TVerInfoForm {
public:
    static inline const QString Caption = QStringLiteral("MYR Version Information");
    static constexpr int ClientWidth = 404;
    static constexpr int ClientHeight = 327;
    static constexpr int ColumnWidths[5] = {84, 84, 51, 64, 87};
    static constexpr int RowHeight = 18;
    static inline const QString BtnOK = QStringLiteral("OK");
    static inline const QString BtnHelp = QStringLiteral("&Help");

    // The directory of the loaded engine library, with a trailing separator; empty when the
    // engine is not loaded.
    static QString EngineDirectory();
    // The version column of a file: "a.b.c.d (i)" with the increment's first character or
    // "N/A", or "N/A" when the file has no version or all four numbers are 0.
    static QString VersionText(const QString &path);
    // The rows of the grid: the titles, then one row per file (name, version, date, time,
    // size; the last three empty for a file that is not found).
    static QList<QStringList> FillGrid(const TVerFileList &files, const QString &engineDir);
};

class TRAVersionInfo : public TERegisteredAction {
public:
    TRAVersionInfo();
    // Offered and enabled on alias nodes and on the nodes of the Configuration tree.
    TActionState GetState(TExploreObject *object) override;
    void Execute(TExploreObject *object) override;
};
