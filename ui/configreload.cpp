// The main window following the configuration file in use: when another program saves it, the
// trees are read again in place (their expanded nodes and selection kept), or, while edits are
// pending, the bar says so and the user chooses.
#include "ui/configwatcher.h"
#include "ui/explorermodel.h"
#include "ui/explorertrees.h"
#include "ui/filechangedbar.h"
#include "ui/mainwindow.h"

#include "framework/explorelist.h"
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
    if (!changed)
        return;
    if (pending)
        m_fileChangedBar->ShowFor(m_fileWatcher->File());
    else
        ReloadConfigInPlace(false);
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
