// The main window following the configuration file in use: when another program saves it, the
// trees are read again in place (their expanded nodes and selection kept), or, while edits are
// pending, the bar says so and the user chooses.
#include "ui/configwatcher.h"
#include "ui/explorermodel.h"
#include "ui/explorertrees.h"
#include "ui/filechangedbar.h"
#include "ui/mainwindow.h"

#include "databases/databases.h"
#include "framework/explorelist.h"
#include "framework/property.h"
#include "framework/userinterface.h"
#include "shell/session.h"

#include <QTabWidget>
#include <QTimer>

#include <algorithm>

namespace {

// The names on the path of an index, from the tree's top.
QStringList PathOf(QModelIndex index)
{
    QStringList path;
    for (; index.isValid(); index = index.parent())
        path.prepend(index.data(Qt::DisplayRole).toString());
    return path;
}

QModelIndex Find(const QAbstractItemModel *model, const QStringList &path)
{
    QModelIndex at;
    for (const QString &name : path) {
        QModelIndex found;
        for (int row = 0, rows = model->rowCount(at); row < rows && !found.isValid(); ++row) {
            const QModelIndex child = model->index(row, 0, at);
            if (child.data(Qt::DisplayRole).toString() == name)
                found = child;
        }
        if (!found.isValid())
            return {};
        at = found;
    }
    return at;
}

// What the user looks at in the trees, by the names on the paths, so that it is found again
// after the trees were built anew.
struct TTreeMarks {
    QList<QStringList> expanded;  // shorter paths first
    QStringList current;
};

void Mark(const QTreeView *tree, const QModelIndex &parent, TTreeMarks &marks)
{
    const QAbstractItemModel *model = tree->model();
    for (int row = 0, rows = model->rowCount(parent); row < rows; ++row) {
        const QModelIndex index = model->index(row, 0, parent);
        if (!tree->isExpanded(index))
            continue;
        marks.expanded.append(PathOf(index));
        Mark(tree, index, marks);
    }
}

// Reads again what the nodes without pending edits show, at node and below; nodes with pending
// edits stay as they are, and aliases another program added or removed come and go around them.
void ReadAgainAroundEdits(TExploreObject *node)
{
    if (node->EditState() == ZaVEdit::Unchanged) {
        if (TEProperties *properties = node->MadeProperties();
            properties && properties->Loaded() && properties->ChangedCount() == 0)
            properties->Unload();
        if (node->Children()->Loaded() && (node->EnabledOps() & ZaVOp::Refresh))
            node->Refresh();
        return;
    }
    if (auto *databases = dynamic_cast<TDatabases *>(node))
        databases->FollowEngine();
    const QList<TExploreObject *> children = node->Children()->Items();
    for (TExploreObject *child : children)
        ReadAgainAroundEdits(child);
}

}  // namespace

void TDbExplorerForm::WatchConfigFile(const QString &file)
{
    if (!m_fileWatcher) {
        m_fileWatcher = new TConfigFileWatcher(this);
        connect(m_fileWatcher, &TConfigFileWatcher::Changed, this, [this] { ConfigFileChanged(); });
        connect(m_fileChangedBar, &TFileChangedBar::ReloadChosen, this,
                [this] { ReloadConfigInPlace(true); });
    }
    m_fileWatcher->Watch(file);
    m_fileChangedBar->hide();
    m_diskChanged = m_engineAhead = m_reloadWhenEditsEnd = false;
    Guarded([this] { m_configTaken = Session().ConfigTakenFromDisk(); });
}

bool TDbExplorerForm::HasPendingEdits() const
{
    if (!m_root)
        return false;
    const QList<TExploreObject *> children = m_root->Children()->Items();
    return std::any_of(children.begin(), children.end(), [](TExploreObject *child) {
        return child->EditState() != ZaVEdit::Unchanged;
    });
}

void TDbExplorerForm::ConfigFileChanged()
{
    if (!m_root || m_closing)
        return;
    if (m_updateDepth > 0) {  // in the middle of a command: once it is over
        QTimer::singleShot(100, this, [this] { ConfigFileChanged(); });
        return;
    }
    // The engine tells whether the content changed (a save of this window's own changes does
    // not count). While edits are pending it keeps the file it read, so that applying them
    // merges them with the other program's save and asks about objects both changed.
    const bool pending = HasPendingEdits();
    bool changed = false;
    try {
        changed = pending ? Session().ConfigFileChangedOnDisk() : Session().ReloadConfigFile();
    } catch (const std::exception &e) {
        // Never a modal box for what another program does: the status line says it.
        SetStatusText(QString::fromUtf8(e.what()));
        return;
    }
    if (pending)
        m_diskChanged = changed;  // put back as it was, it is no news any more
    if (!changed)
        return;
    if (pending) {
        m_fileChangedBar->ShowFor(m_fileWatcher->File());
        UpdateCommands();
    } else {
        ReloadConfigInPlace(false);
    }
}

void TDbExplorerForm::FollowEngineConfig()
{
    if (!m_root || m_closing || m_updateDepth > 0)
        return;
    quint32 taken = m_configTaken;
    try {
        taken = Session().ConfigTakenFromDisk();
    } catch (const std::exception &) {
        return;  // no engine to ask: nothing it could have taken in
    }
    const bool pending = HasPendingEdits();
    if (taken != m_configTaken) {
        // The engine holds what is on disk now: another program's objects came in with a save,
        // or a refused save left the other program's file in memory.
        m_configTaken = taken;
        m_diskChanged = false;
        m_reloadWhenEditsEnd = true;
        m_engineAhead = pending;
        if (pending)
            m_fileChangedBar->ShowFor(m_fileWatcher ? m_fileWatcher->File() : QString());
    }
    if (!m_reloadWhenEditsEnd || pending)
        return;
    // Not inside the command that ends here: it may still use the nodes the reload replaces.
    QTimer::singleShot(0, this, [this] {
        if (m_reloadWhenEditsEnd && m_updateDepth == 0 && !m_closing && !HasPendingEdits())
            ReloadConfigInPlace(false);
    });
}

bool TDbExplorerForm::RefreshAsksAboutEdits() const
{
    return m_root && (m_diskChanged || m_engineAhead) && HasPendingEdits();
}

bool TDbExplorerForm::RefreshKeepingOrDroppingEdits()
{
    if (!RefreshAsksAboutEdits())
        return false;
    if (!m_engineAhead) {
        // The watcher's news may be old: the other program may have put the file back.
        bool changed = false;
        if (!Guarded([&] { changed = Session().ConfigFileChangedOnDisk(); }))
            return true;
        m_diskChanged = changed;
        if (!changed) {
            UpdateCommands();
            return false;
        }
    }
    TMessageRequest request;
    request.Caption = QStringLiteral("Configuration File Changed");
    request.Text = QStringLiteral(
        "Another program saved the configuration file while your edits are pending.");
    request.Details = QStringLiteral(
        "Keep mine reads the file again and keeps your edits; applying them merges them onto "
        "it. Reload drops your edits and shows the file as it is on disk.");
    request.Buttons = TMsgButton::Yes | TMsgButton::No | TMsgButton::Cancel;
    request.Icon = TMsgIcon::Confirmation;
    request.HelpContext = HelpContext::Refresh;
    request.ButtonTexts = {{TMsgButton::Yes, QStringLiteral("&Keep mine")},
                           {TMsgButton::No, QStringLiteral("&Reload")}};
    const TMsgButton answer = CurrentUI().MessageBox(request);
    if (answer == TMsgButton::No) {
        ReloadConfigInPlace(true);
    } else if (answer == TMsgButton::Yes) {
        m_fileChangedBar->hide();
        BeginUpdate();
        RequestPageRefresh();
        Guarded([this] {
            TWaitCursor wait;
            Session().ReloadConfigFile(false);
            m_configTaken = Session().ConfigTakenFromDisk();
            m_diskChanged = m_engineAhead = false;
            m_reloadWhenEditsEnd = true;  // the nodes with edits show the rest of the file then
            const QList<TExploreObject *> tops = m_root->Children()->Items();
            for (TExploreObject *top : tops)
                ReadAgainAroundEdits(top);
        });
        EndUpdate();
    }
    UpdateCommands();
    return true;
}

void TDbExplorerForm::ReloadConfigInPlace(bool dropEdits)
{
    if (!m_root)
        return;
    m_fileChangedBar->hide();
    QTabWidget *tabs = m_trees->Tabs();
    QList<TExplorerTree *> trees;
    for (int i = 0; i < tabs->count(); ++i)
        if (auto *tree = qobject_cast<TExplorerTree *>(tabs->widget(i)))
            trees.append(tree);
    QList<TTreeMarks> marks;
    for (TExplorerTree *tree : trees) {
        TTreeMarks m;
        Mark(tree, {}, m);
        m.current = PathOf(tree->currentIndex());
        marks.append(m);
    }
    const int shownTree = tabs->currentIndex();
    const bool done = Guarded([&] {
        if (dropEdits) {
            const QList<TExploreObject *> children = m_root->Children()->Items();
            for (TExploreObject *child : children)
                if (child->EditState() != ZaVEdit::Unchanged)
                    child->Cancel();
        }
        RebuildDisplay([this] {
            Session().ReloadConfigFile(true);
            m_configTaken = Session().ConfigTakenFromDisk();
            m_diskChanged = m_engineAhead = m_reloadWhenEditsEnd = false;
            m_root->Refresh();
        });
    });
    if (!done)
        return;
    for (int i = 0; i < trees.size() && i < marks.size(); ++i) {
        TExplorerTree *tree = trees[i];
        for (const QStringList &path : marks[i].expanded) {
            const QModelIndex index = Find(tree->model(), path);
            if (index.isValid())
                tree->expand(index);
        }
        const QModelIndex current = Find(tree->model(), marks[i].current);
        if (current.isValid() && i == shownTree)
            tree->setCurrentIndex(current);
    }
}
