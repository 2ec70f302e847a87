/*
 * Builds the fixture of the tree tests and a reader that checks the configuration file as it is on
 * disk. SetUp names the engine and the configuration file in a temporary machine hive and lets the
 * engine write the starting file. It then closes that session, initializes the databases,
 * configuration and alias-class units, and creates the admin root the tests walk. TearDown undoes
 * these steps in reverse order. TCfgFileView opens the file anew for every query through the
 * engine's configuration calls, so it sees only what was saved.
 */
#include "tests/databases/treetestenv.h"

#include "config/cfgeo.h"
#include "config/system.h"
#include "config/configunit.h"
#include "databases/admincontext.h"
#include "databases/aliasclasses.h"
#include "databases/databasesunit.h"
#include "databases/databases.h"
#include "databases/db.h"

#include "framework/explorelist.h"
#include "framework/property.h"
#include "framework/startup.h"
#include "framework/zavroot.h"
#include "shell/enginestrings.h"
#include "shell/enginetable.h"
#include "shell/session.h"
#include "tests/support/defaultsession.h"

#include <QDir>

#include <vector>

namespace {

// Reads one section of a configuration file through the engine's file reader.
struct TCfgRecords {
    // NAME=VALUE lines of the section's settings, in the order the cursor returns them.
    QStringList Settings;
    // Names of the records marked as child sections.
    QStringList Children;
    // Set when the path opened as a section, even if the section holds nothing.
    bool Found = false;
};

TCfgRecords ReadRecords(const QString &file, const QString &path)
{
    TCfgRecords records;
    Session().Handle();
    const std::string fileName = myr::ToEngine(file);
    hDBICfg cfg = nullptr;
    // A file that cannot be opened fails the current test but still returns empty records with
    // Found false.
    if (myr::dbi::DbiOpenCfgFile(fileName.c_str(), 0, &cfg) != DBIERR_NONE) {
        ADD_FAILURE() << "configuration file cannot be read: " << file.toStdString();
        return records;
    }
    const std::string enginePath = myr::ToEngine(path);
    hDBICur cursor = nullptr;
    // A path that does not open leaves Found false, which Section reports as nullopt.
    if (myr::dbi::DbiOpenCfgInfoList(cfg, 0, 0, enginePath.c_str(), &cursor) == DBIERR_NONE) {
        records.Found = true;
        CURProps props{};
        myr::dbi::DbiGetCursorProps(cursor, &props);
        // Buffer sizes come from the cursor's properties: one record buffer, plus one field-sized
        // buffer each for fields 1 to 3 (name, value and kind).
        std::vector<char> record(props.iRecBufSize);
        std::vector<char> name(props.iMaxFieldLen), value(props.iMaxFieldLen),
            kind(props.iMaxFieldLen);
        while (myr::dbi::DbiGetNextRecord(cursor, 0, record.data(), nullptr) == DBIERR_NONE) {
            myr::dbi::DbiGetField(cursor, 1, record.data(), name.data(), nullptr);
            myr::dbi::DbiGetField(cursor, 2, record.data(), value.data(), nullptr);
            myr::dbi::DbiGetField(cursor, 3, record.data(), kind.data(), nullptr);
            // A kind field equal to "1" marks a child section. Anything else is a setting, rebuilt
            // as NAME=VALUE.
            if (QByteArray(kind.data()) == "1")
                records.Children.append(myr::FromEngine(name.data()));
            else
                records.Settings.append(myr::FromEngine(name.data()) + u'=' +
                                        myr::FromEngine(value.data()));
        }
        myr::dbi::DbiCloseCursor(&cursor);
    }
    // Reached whether or not the section opened, so the file handle is closed on both paths.
    myr::dbi::DbiCloseCfgFile(&cfg);
    return records;
}

}  // namespace

TCfgFileView::TCfgFileView(const QString &file) : m_file(file)
{
}

std::optional<QStringList> TCfgFileView::Section(const QString &path) const
{
    TCfgRecords records = ReadRecords(m_file, path);
    if (!records.Found)
        return std::nullopt;
    return records.Settings;
}

std::optional<QString> TCfgFileView::Value(const QString &path, const QString &name) const
{
    const std::optional<QStringList> lines = Section(path);
    if (!lines)
        return std::nullopt;
    for (const QString &line : *lines) {
        const qsizetype eq = line.indexOf(u'=');
        // Names compare without case, so "path" matches the line "PATH=/a" and yields "/a", and
        // the first match wins. A line without '=' would give an index of -1, and then both left
        // and mid return the whole line.
        if (line.left(eq).compare(name, Qt::CaseInsensitive) == 0)
            return line.mid(eq + 1);
    }
    return std::nullopt;
}

QStringList TCfgFileView::Children(const QString &path) const
{
    // A section that does not open gives an empty list, the same as a section with no children.
    return ReadRecords(m_file, path).Children;
}

const TOdbcIni &TTreeTest::SharedOdbc()
{
    // The directory holds orders.db, the SQLite file behind the data source Orders. It is made
    // once and lives as long as the ODBC set-up that names it.
    static const TTempDir data;
    static const TOdbcIni odbc({QStringLiteral("SQLite3")},
                               {{QStringLiteral("Orders"), QStringLiteral("SQLite3"),
                                 data.FilePath(QStringLiteral("orders.db")), QString()}});
    return odbc;
}

// Points XDG_RUNTIME_DIR at the test's temporary directory for the fixture's lifetime. m_dir is
// declared before m_runtime, so it already exists when its path is taken.
TTreeTest::TTreeTest() : m_runtime("XDG_RUNTIME_DIR", m_dir.Path())
{
}

TTreeTest::~TTreeTest() = default;

void TTreeTest::PrepareConfiguration()
{
    TSession &session = Session();
    // An override replaces these lines; calling this base version keeps the DEMO alias and the
    // setting.
    session.ModifyConfigParams(QStringLiteral("\\SYSTEM\\INIT"),
                               {QStringLiteral("AUTO ODBC=FALSE")});
    session.AddAlias(QStringLiteral("DEMO"), QStringLiteral("STANDARD"),
                     {QStringLiteral("PATH=") + DataDir()});
}

void TTreeTest::SetUp()
{
    // The data directory must exist before DEMO's PATH points at it.
    QDir().mkpath(DataDir());
    // The engine finds its library directory and the test's configuration file through these hive
    // values, so they are written before any session opens.
    m_hives.WriteMachine(QStringLiteral("[HKEY_LOCAL_MACHINE\\Software\\Tarvex\\Database Engine]\n"
                                        "\"DLLPATH\"=\"%1\"\n\"CONFIGFILE01\"=\"%2\"\n")
                             .arg(QStringLiteral(MYR_ENGINE_DIR), ConfigFile()));
    // Forces the shared ODBC set-up to exist before the first session loads the driver manager.
    SharedOdbc();

    // The starting file, written by the engine itself; the trees then start on it afresh.
    PrepareConfiguration();
    // Saving and closing here makes the trees start from the file on disk, not from the session
    // that wrote it.
    Session().SaveConfigFile();
    Session().Close();

    m_ui = std::make_unique<TScriptedUI>();
    // The units in the order start-up runs them.
    m_units = std::make_unique<TUnitList>();
    AddDatabasesUnit(*m_units);
    AddConfigUnit(*m_units);
    AddAliasClassesUnit(*m_units);
    // Initialize runs only after all three units are added. TearDown finalizes them only after the
    // root and the context are gone.
    m_units->Initialize();
    m_context = std::make_unique<TAdminContext>(*m_ui, Session());
    m_root = m_context->CreateRoot();
}

void TTreeTest::TearDown()
{
    // Teardown order: the root is released first, then the context, then the units are finalized,
    // then the session closes, and the UI goes last.
    if (m_root)
        m_root->Release();
    m_root = nullptr;
    m_context.reset();
    if (m_units)
        m_units->Finalize();
    m_units.reset();
    Session().Close();
    m_ui.reset();
}

TUserInterface *TTreeTest::UseUI(TUserInterface *ui)
{
    // SetCurrentUI swaps the process-wide interface. The context is then given CurrentUI() so it
    // follows whatever is now installed.
    TUserInterface *previous = SetCurrentUI(ui);
    if (m_context)
        m_context->SetUI(CurrentUI());
    return previous;
}

TDatabases *TTreeTest::Databases() const
{
    // The node is found by its class, not by its shown name.
    return static_cast<TDatabases *>(m_root->Children()->FindByClass(ClassOf<TDatabases>()));
}

TConfig *TTreeTest::Config() const
{
    return static_cast<TConfig *>(m_root->Children()->FindByClass(ClassOf<TConfig>()));
}

TExploreObject *TTreeTest::Child(TExploreObject *node, const QString &name)
{
    TExploreObject *child = node->Children()->FindByName(name);
    // EXPECT rather than ASSERT, so the test goes on and receives null; a caller must check before
    // using the result.
    EXPECT_NE(child, nullptr) << "no child " << name.toStdString() << " under "
                              << node->Name().toStdString();
    return child;
}

QStringList TTreeTest::ChildNames(TExploreObject *node)
{
    QStringList names;
    for (int i = 0; i < node->Children()->Count(); ++i)
        names.append(node->Children()->Item(i)->Name());
    return names;
}

TDb *TTreeTest::Alias(const QString &name) const
{
    // Child already records a failure when the name is missing. dynamic_cast gives null when the
    // child exists but is not a TDb.
    return dynamic_cast<TDb *>(Child(Databases(), name));
}

QStringList TTreeTest::PropertyLines(TExploreObject *node)
{
    QStringList lines;
    TEProperties *properties = node->Properties();
    for (int i = 0; i < properties->Count(); ++i) {
        TEProperty *property = properties->Property(i);
        // Each value goes through ValueToText, so the lines compare as plain text.
        lines.append(property->Name() + u'=' + ValueToText(property->GetValue()));
    }
    return lines;
}
