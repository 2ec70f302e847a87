#pragma once

// The main window bound to a real root on the real engine, offscreen, with helpers that read
// what the user sees: the rows of a tree (names, expand markers, fonts, images), the rows of
// the Definition page, the commands by their item names.

#include "tests/databases/treetestenv.h"

#include "framework/exploreobject.h"
#include "ui/explorermodel.h"
#include "ui/explorertrees.h"
#include "ui/mainwindow.h"
#include "ui/propexplbox.h"

#include <QAction>
#include <QApplication>
#include <QTabWidget>

#include <functional>

// The program's application object, made once for the test process.
QApplication &TestApp();

// The driver manager keeps what it read of odbc.ini while the file's time stays the same: each
// test's version gets a time of its own.
void GiveANewTime(const QString &file);

class TWindowTest : public TTreeTest {
protected:
    void SetUp() override;
    void TearDown() override;
    // The window's arguments (after the program's name).
    virtual QStringList Switches() const { return {}; }

    TDbExplorerForm *Form() const { return m_form; }
    TExplorerTree *Tree(const QString &typeName) const;
    TExplorerTree *DatabasesTree() const { return Tree(QStringLiteral("Databases")); }
    QModelIndex IndexOf(const TExploreObject *object) const;
    // The names the tree shows below the object's node.
    QStringList ShownChildren(const TExploreObject *object) const;
    QStringList ShownChildren(const QModelIndex &index) const;
    // Whether the node shows its expand marker.
    bool HasMarker(const QModelIndex &index) const;
    QFont FontOf(const TExploreObject *object) const;
    int StateImageOf(const TExploreObject *object) const;
    QAction *Command(const QString &objectName) const;
    TPropExplBox *Definition() const;
    // Rows of the Definition page as "Property=Value".
    QStringList Rows() const;
    // Types text into the value of the row named name and presses Enter.
    void EditValue(const QString &name, const QString &text);
    QString StatusText() const;
    QString PageTitle() const;
    void Select(TExploreObject *object);
    // Runs pending events (queued page refreshes).
    static void Settle();
    // Adds sections to the shared odbc.ini (with a new file time); returns what it held
    // before, which RestoreOdbcIni writes back.
    static QByteArray AppendToOdbcIni(const QString &sections);
    static void RestoreOdbcIni(const QByteArray &saved);
    // Saves a screenshot of widget into the build tree.
    static void Shot(QWidget *widget, const QString &name);
    // Runs show under the real widget interface; the modal form it opens is handed to inspect
    // and then dismissed. False when no form was shown.
    bool WithRealForm(const std::function<void()> &show,
                      const std::function<void(QWidget *form)> &inspect);

    std::unique_ptr<TDbExplorerForm> m_window;  // beside the root, freed before it
    TDbExplorerForm *m_form = nullptr;
};
