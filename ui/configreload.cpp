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
#include "shell/enginetable.h"
#include "shell/session.h"

#include <QTabWidget>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <utility>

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

// What the user looks at in the trees, by index and by the names on the paths: the trees are
// read again in place, so most of it stays; what went is found again by its path.
struct TTreeMarks {
    QList<QPair<QPersistentModelIndex, QStringList>> expanded;  // shorter paths first
    QPersistentModelIndex current;
    QStringList currentPath;
};

// The expanded nodes at node and below; rows without rows below (the long lists of aliases)
// are passed over without asking the view.
void Mark(const TExplorerTree *tree, const TTreeNode *node, TTreeMarks &marks)
{
    if (!node || node->Rows.empty())
        return;
    const QModelIndex index = tree->Model()->IndexOf(node);
    if (!tree->isExpanded(index))
        return;
    marks.expanded.append({QPersistentModelIndex(index), PathOf(index)});
    for (const TTreeRow &row : node->Rows)
        Mark(tree, row.Node.get(), marks);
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
    // A window not bound yet (start-up names the file first) reads the mark when it binds.
    if (m_root)
        Guarded([this] { m_configTaken = EngineSession().ConfigTakenFromDisk(); });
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
    if (!pending && ReadConfigOnWorker())
        return;
    bool changed = false;
    try {
        changed = pending ? EngineSession().ConfigFileChangedOnDisk()
                          : EngineSession().ReloadConfigFile();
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

bool TDbExplorerForm::ReadConfigOnWorker()
{
    if (m_reloadWorker) {  // once the running read is over
        m_readAgain = true;
        return true;
    }
    hDBISes handle = nullptr;
    try {
        handle = EngineSession().Handle();
    } catch (const std::exception &) {
        return false;  // the synchronous way reports it
    }
    // The engine reads and parses the file without its lock: the window answers meanwhile, and
    // its calls into the engine see the configuration as it was until the new one is in.
    struct TRead {
        DBIResult Result = DBIERR_NONE;
        uint16_t Reloaded = 0;
    };
    auto read = std::make_shared<TRead>();
    m_reloadWorker = QThread::create([handle, read] {
        read->Result = myr::dbi::DbiReloadCfg(handle, DBIRELOAD_KEEP, &read->Reloaded);
    });
    connect(m_reloadWorker, &QThread::finished, this, [this, read] {
        m_reloadWorker->deleteLater();
        m_reloadWorker = nullptr;
        if (!m_root || m_closing)
            return;
        if (std::exchange(m_readAgain, false) || read->Result != DBIERR_NONE) {
            // Another change came meanwhile, or the read failed: the synchronous way tells why.
            ConfigFileChanged();
            return;
        }
        if (!read->Reloaded)
            return;
        if (m_updateDepth > 0 || HasPendingEdits())
            FollowEngineConfig();  // the bar, or the trees once the edits end
        else
            ReloadConfigInPlace(false);
    });
    m_reloadWorker->start();
    return true;
}

void TDbExplorerForm::FollowEngineConfig()
{
    if (!m_root || m_closing || m_updateDepth > 0)
        return;
    quint32 taken = m_configTaken;
    try {
        taken = EngineSession().ConfigTakenFromDisk();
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
        if (!Guarded([&] { changed = EngineSession().ConfigFileChangedOnDisk(); }))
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
    const TMsgButton answer = UI().MessageBox(request);
    if (answer == TMsgButton::No) {
        ReloadConfigInPlace(true);
    } else if (answer == TMsgButton::Yes) {
        m_fileChangedBar->hide();
        BeginUpdate();
        RequestPageRefresh();
        Guarded([this] {
            TWaitCursor wait(UI());
            EngineSession().ReloadConfigFile(false);
            m_configTaken = EngineSession().ConfigTakenFromDisk();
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
        if (tree->Model())
            Mark(tree, tree->Model()->TopNode(), m);
        m.current = tree->currentIndex();
        m.currentPath = PathOf(tree->currentIndex());
        marks.append(m);
    }
    const int shownTree = tabs->currentIndex();
    // The nodes of what did not change stay as they are (selection, inspector, expanded rows);
    // the trees are told only of what changed.
    BeginUpdate();
    const bool done = Guarded([&] {
        if (dropEdits) {
            const QList<TExploreObject *> children = m_root->Children()->Items();
            for (TExploreObject *child : children)
                if (child->EditState() != ZaVEdit::Unchanged)
                    child->Cancel();
        }
        EngineSession().ReloadConfigFile(true);
        m_configTaken = EngineSession().ConfigTakenFromDisk();
        m_diskChanged = m_engineAhead = m_reloadWhenEditsEnd = false;
        m_root->Refresh();
    });
    if (done) {
        for (int i = 0; i < trees.size() && i < marks.size(); ++i) {
            TExplorerTree *tree = trees[i];
            for (const auto &[index, path] : marks[i].expanded) {
                if (index.isValid() && tree->isExpanded(index))
                    continue;
                const QModelIndex found =
                    index.isValid() ? QModelIndex(index) : Find(tree->model(), path);
                if (found.isValid())
                    tree->expand(found);
            }
            if (marks[i].current.isValid() || i != shownTree)
                continue;
            const QModelIndex current = Find(tree->model(), marks[i].currentPath);
            if (current.isValid())
                tree->setCurrentIndex(current);
            else
                m_trees->SelectTop(true);
        }
    }
    EndUpdate();
}
