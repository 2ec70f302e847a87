#include "config/releaseconfig.h"

#include "databases/admincontext.h"
#include "databases/databases.h"
#include "databases/db.h"

#include "framework/explorelist.h"
#include "framework/helpcontexts.h"
#include "framework/userinterface.h"
#include "framework/zavroot.h"
#include "shell/session.h"

#include <QList>

#include <optional>

namespace {

bool AskYes(TUserInterface &ui, const QString &text, THelpContext helpContext)
{
    return ShowMessage(ui, QStringLiteral("Confirm"), text,
                       TMsgButton::Yes | TMsgButton::No | TMsgButton::Help, TMsgIcon::Confirmation,
                       helpContext) == TMsgButton::Yes;
}

void Settle(TExploreObject *node, bool apply)
{
    if (apply)
        node->Apply();
    else
        node->Cancel();
}

void SettlePendingEdits(const TZaVContext &context, bool forOneDriver, TDatabases *databases)
{
    const QString applyToDatabases =
        QStringLiteral("Apply current configuration changes to databases?");
    if (forOneDriver) {
        if (databases && databases->EditState() != ZaVEdit::Unchanged)
            Settle(databases, AskYes(context.UI(), applyToDatabases, HelpContext::ApplyChanges));
        return;
    }
    TZaVRoot *root = context.Root();
    if (!root)
        return;
    std::optional<bool> apply;
    const QList<TExploreObject *> children = root->Children()->Items();
    for (TExploreObject *child : children) {
        if (child->EditState() == ZaVEdit::Unchanged)
            continue;
        if (!apply)
            apply = AskYes(context.UI(), QStringLiteral("Apply current configuration changes?"),
                           HelpContext::ApplyChanges);
        Settle(child, *apply);
    }
}

// Deletes the alias from every stored mode that holds it (session, then persistent); a
// virtual alias cannot be deleted and stays.
void DeleteAliasEverywhere(TSession &session, const QString &alias)
{
    for (TConfigMode mode : {TConfigMode::Session, TConfigMode::Persistent}) {
        if (!FindAliasMode(session, alias, mode))
            continue;
        TConfigModeScope scope(session, mode);
        session.DeleteAlias(alias);
    }
}

}  // namespace

bool ReleaseConfiguration(TAdminContext &context, bool forOneDriver, const QString &driverName)
{
    TSession &session = context.EngineSession();
    TDatabases *databases = FindDatabasesNode(context);

    SettlePendingEdits(context, forOneDriver, databases);
    // Read only now: the settled edits may have added, deleted or renamed aliases.
    const QStringList aliases = session.GetAliasNames();

    QStringList inScope;
    for (const QString &alias : aliases) {
        if (!forOneDriver || session.GetAliasDriverName(alias) == driverName)
            inScope.append(alias);
    }

    // The open alias nodes, gathered once: looking each alias up by name would be quadratic in
    // the number of aliases. A list never loaded has no open node (and is not loaded for it).
    // Closing one alias may release another's node meanwhile: the nodes are held until the end,
    // and one torn down is passed over.
    const TExploreObject::TDeferredFree hold;
    QList<TExploreObject *> open;
    if (databases && databases->Children()->Loaded()) {
        for (TExploreObject *node : databases->Children()->Items())
            if (node->IsOpen())
                open.append(node);
    }
    const auto openNode = [databases, &open](const QString &alias) -> TExploreObject * {
        for (TExploreObject *node : open) {
            if (!node->Disposed() && databases->Children()->Compare()(node->Name(), alias) == 0)
                return node->IsOpen() ? node : nullptr;
        }
        return nullptr;
    };
    bool anyOpen = false;
    for (const QString &alias : inScope)
        anyOpen = anyOpen || openNode(alias);
    if (anyOpen &&
        ShowMessage(
            context.UI(), QStringLiteral("Confirm"),
            QStringLiteral("To continue operation, databases must be closed.  Close databases?"),
            TMsgButton::Ok | TMsgButton::Cancel | TMsgButton::Help, TMsgIcon::Confirmation,
            HelpContext::CloseDatabases) != TMsgButton::Ok)
        return true;

    std::optional<bool> deleteAliases;
    for (const QString &alias : inScope) {
        if (TExploreObject *node = openNode(alias))
            node->Close();
        if (!forOneDriver)
            continue;
        if (!deleteAliases)
            deleteAliases = AskYes(
                context.UI(), QStringLiteral("Delete all %1 database aliases?").arg(driverName),
                HelpContext::DeleteDriverAliases);
        if (*deleteAliases)
            DeleteAliasEverywhere(session, alias);
    }
    return false;
}
