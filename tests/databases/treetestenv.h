#pragma once

// The environment of the tree tests: a temporary machine hive whose DLLPATH names the build's
// engine and whose CONFIGFILE01 names a configuration file of the test, odbc.ini/odbcinst.ini
// with the SQLite ODBC driver, the scripted user interface, and a root with the Databases and
// Configuration trees. The configuration file is read back from disk through the engine's own
// file reader, independent of the running session's memory.

#include "tests/support/scriptedui.h"
#include "tests/support/testenv.h"

#include "databases/admincontext.h"
#include "framework/exploreobject.h"

#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

class TDatabases;
class TConfig;
class TDbXMYRAdmin;
class TDb;
class TUnitList;
class TUserInterface;

// A configuration file read from disk (not from the session's memory).
class TCfgFileView {
public:
    explicit TCfgFileView(const QString &file);
    // The settings of the section at path as NAME=VALUE lines; nullopt when the file has no
    // such section.
    std::optional<QStringList> Section(const QString &path) const;
    // The value of one setting; nullopt when the section or the setting is missing.
    std::optional<QString> Value(const QString &path, const QString &name) const;
    // The child sections under path.
    QStringList Children(const QString &path) const;

private:
    QString m_file;
};

class TTreeTest : public ::testing::Test {
protected:
    TTreeTest();
    ~TTreeTest() override;

    void SetUp() override;
    void TearDown() override;

    // The ODBC set-up every test of the process shares (the driver manager keeps the paths it
    // read first for as long as it is loaded, which is the whole process): the driver
    // "SQLite3" and its data source "Orders".
    static const TOdbcIni &SharedOdbc();
    // Lines of the initial configuration file, written through the engine before the trees
    // start: aliases and settings the test needs. The default: a STANDARD alias "DEMO" on the
    // test's data directory and "AUTO ODBC" off.
    virtual void PrepareConfiguration();

    QString ConfigFile() const { return m_dir.FilePath(QStringLiteral("MYR.CFG")); }
    QString DataDir() const { return m_dir.FilePath(QStringLiteral("data")); }
    TCfgFileView File() const { return TCfgFileView(ConfigFile()); }

    TDbXMYRAdmin *Root() const { return m_root; }
    TDatabases *Databases() const;
    TConfig *Config() const;
    // A child of node by name (loads the children); fails the test when missing.
    static TExploreObject *Child(TExploreObject *node, const QString &name);
    static QStringList ChildNames(TExploreObject *node);
    TDb *Alias(const QString &name) const;
    // Names and texts of the node's properties, "NAME=text" in order.
    static QStringList PropertyLines(TExploreObject *node);
    // Puts ui in as the process's and the test's context's user interface; returns the one
    // before.
    TUserInterface *UseUI(TUserInterface *ui);

    TTempDir m_dir;
    TTempHives m_hives;
    TScopedEnv m_runtime;
    std::unique_ptr<TScriptedUI> m_ui;
    std::unique_ptr<TUnitList> m_units;
    std::unique_ptr<TAdminContext> m_context;
    TDbXMYRAdmin *m_root = nullptr;
};
