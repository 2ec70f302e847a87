#pragma once

// "New Data Source...", "Edit Data Source..." and "Delete Data Source": the ODBC data sources
// edited from the trees, on the ODBC driver nodes, the Databases node and the aliases of ODBC
// drivers. The form is the user interface's; the virtual aliases follow each change at once.

#include "framework/actions.h"

// The help context of the data source form.
inline constexpr THelpContext kDataSourceHelp{4046};

class TRADataSource : public TERegisteredAction {
public:
    enum class TKind { New, Edit, Delete };
    explicit TRADataSource(TKind kind);
    TActionState GetState(TExploreObject *object) override;
    void Execute(TExploreObject *object) override;

private:
    TKind m_kind;
};

// Registers the three actions (the registry owns them).
void RegisterDataSourceActions();
