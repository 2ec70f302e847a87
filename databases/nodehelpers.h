#pragma once

// Small helpers shared by the Databases and Configuration trees: names the engine accepts,
// settings lists in name order, dropping new nodes, refreshing a branch.

#include "velko.h"

#include <QString>
#include <QStringList>

#include <optional>

class TExploreObject;

// The longest alias or driver name, in bytes of the engine's character set.
constexpr int kMaxEngineNameLength = DBIMAXNAMELEN;

// 1 to 31 bytes in the engine's character set, no ":" and no "\".
bool IsValidEngineName(const QString &name);

// Drops a new object that still has its creation hold: it leaves its parent and is freed.
void DiscardNewObject(TExploreObject *object);

// The lines sorted by text without regard to case, as the settings lists keep them.
QStringList SortedByText(QStringList lines);

// When a child of node is open, refreshes every child that offers Refresh (the list stays);
// otherwise unloads the children, so that they are built anew on the next access.
void RefreshOpenChildrenOrUnload(TExploreObject *node);

// The engine's one-line description of setting name under path; nullopt when it has none.
std::optional<QString> EngineParamDescription(const QString &path, const QString &name);
