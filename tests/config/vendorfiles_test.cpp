// The readers of other vendors' client files: tnsnames.ora service names and sql.ini server
// names, from crafted lines and from real published files, and where the machine hive says
// the files are.
#include "realworld.h"
#include "config/sqlini.h"
#include "config/tnsnames.h"
#include "config/vendorfiles.h"

#include "tests/support/testenv.h"

#include "framework/errors.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

QStringList Tns(const QByteArray &text)
{
    return ScanTnsNames(VendorTextLines(text));
}

QStringList SqlIni(const QByteArray &text)
{
    return ScanSqlIniServers(VendorTextLines(text));
}

// The published real-world files (tests/realworld.h).
std::optional<QString> RealWorldDir(const QString &folder)
{
    const std::string root = myr::test::RealWorldDir();
    if (root.empty())
        return std::nullopt;
    const QString dir = QString::fromStdString(root) + u'/' + folder;
    if (!QDir(dir).exists())
        return std::nullopt;
    return dir;
}

QByteArray ReadAll(const QString &path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << qPrintable(path);
    return file.readAll();
}

struct TScanCase {
    const char *what;
    QByteArray text;
    QStringList names;
};

TEST(TnsNames, ScanTable)
{
    const TScanCase cases[] = {
        {"one entry on one line", "ORCL=(DESCRIPTION=(ADDRESS=(HOST=a)))", {"ORCL"}},
        {"dotted name, description over several lines",
         "sales.us.example.com =\n  (DESCRIPTION =\n    (ADDRESS = (PROTOCOL = TCP)(HOST = h)"
         "(PORT = 1521))\n    (CONNECT_DATA = (SERVICE_NAME = sales))\n  )\n",
         {"sales.us.example.com"}},
        {"CR LF endings",
         "A =\r\n  (DESCRIPTION =\r\n    (SID = A)\r\n  )\r\nB =\r\n (X=1)\r\n",
         {"A", "B"}},
        {"CR endings", "A =\r (X=1)\rB=\r(Y=2)\r", {"A", "B"}},
        {"comment lines contribute nothing",
         "# ORCL = (DESCRIPTION = (X=1))\nA = (X=1)\n#\n# B = (\nC = (Y=2)\n",
         {"A", "C"}},
        {"indented comment and comment after a closed entry",
         "  # old entries below\nA = (X=1) # first\n\t# tabbed\nB = (Y=2)\n",
         {"A", "B"}},
        {"comments inside an entry are not counted",
         "A =\n  (DESCRIPTION = # (\n   (X=1) # )\n  )\nB = (Y=1)\n",
         {"A", "B"}},
        {"tabs are blanks",
         "\tA\t=\t(DESCRIPTION=\n\t\t(X=1))\nB\t=\n\t(Y=1)\nO\tR = (Z=1)\n",
         {"A", "B", "OR"}},
        {"names listed before one =",
         "multi_a1, multi_a2,\tmulti_a2.world = (X=1)\nB = (Y=1)\n",
         {"multi_a1", "multi_a2", "multi_a2.world", "B"}},
        {"= followed by something else never closes",
         "IFILE = /etc/other.ora\nA = (X=1)\nB = (Y=1)\n",
         {}},
        {"unbalanced last entry is not offered", "A = (X=1)\nB = (DESCRIPTION = (X=1)\n", {"A"}},
        {"name and = on different lines", "LONGNAME\n=\n(X=1)\n", {"LONGNAME"}},
        {"nothing before =", "= (X=1)\nA = (Y=1)\n", {"A"}},
        {"empty text", "", {}},
        {"white space only", " \t\r\n\n  ", {}},
        {"UTF-8 byte-order mark", "\xEF\xBB\xBFORCL = (X=1)\n", {"ORCL"}},
        {"UTF-16LE with byte-order mark",
         QByteArray("\xFF\xFE"
                    "A\0=\0(\0X\0)\0\r\0\n\0",
                    16),
         {"A"}},
    };
    for (const TScanCase &c : cases)
        EXPECT_EQ(Tns(c.text), c.names) << c.what;
}

TEST(TnsNames, LinesStopWhereOnlyWhiteSpaceIsLeft)
{
    EXPECT_EQ(VendorTextLines(""), QStringList{""});
    EXPECT_EQ(VendorTextLines("a\r\nb\r\n\r\n \t\n"), (QStringList{"a", "b"}));
    EXPECT_EQ(VendorTextLines("a\n\n \nb"), (QStringList{"a", "", " ", "b"}));
    EXPECT_EQ(VendorTextLines("a\r\rb"), (QStringList{"a", "", "b"}));
}

// Each real file offers the names a user of that file would choose from; lists of names
// before one "=" are offered one by one.
TEST(TnsNames, RealWorldFiles)
{
    const std::optional<QString> dir = RealWorldDir(QStringLiteral("tnsnames"));
    if (!dir)
        GTEST_SKIP() << "real-world files not found; set MYR_REALWORLD_DATA";
    struct TFileCase {
        const char *file;
        qsizetype count;
        QStringList some;  // names that must be offered, in this order
    } files[] = {
        {"alanger_tnsnames-aliases.ora",
         4,
         {"multi_a1", "multi_a2", "multi_a2.world", "multi_a2.global.coms"}},
        {"alanger_tnsnames.ora",
         70,
         {"N2", "N2.world", "M2", "A2.world", "D1.world", "LOCAL", "EXTPROC_CONNECTION_DATA"}},
        {"cern_cms_tnsnames.ora",
         475,
         {"cms_portal", "strmtestr1", "RLS1.CERN.CH", "CMS_ORCOFF", "cms_cond", "amsdb"}},
        {"gaepdit_TNSNAMES.ORA", 4, {"DEV", "TEST", "PRD", "PRD8"}},
        {"siegel_oraexample6-4.ora", 2, {"sample1", "sample2"}},
        {"siegel_tnsnames_win.ora", 26, {"ATP", "ATT", "HFPDW", "HRP"}},
        {"upquery_tnsnames.ora", 4, {"localbase", "JOAO", "local", "DEMO"}},
        {"zvlad_tnsnames.ora", 66, {"UNIDEMO", "ORCL12_VM", "AAATEST"}},
    };
    QStringList seen;
    for (const TFileCase &f : files) {
        const QString path = *dir + u'/' + QString::fromLatin1(f.file);
        seen.append(QString::fromLatin1(f.file));
        const QStringList names = ReadTnsNames(path);
        EXPECT_EQ(names.size(), f.count) << f.file;
        qsizetype from = 0;
        for (const QString &name : f.some) {
            const qsizetype at = names.indexOf(name, from);
            EXPECT_GE(at, from) << f.file << ": " << qPrintable(name);
            from = at < 0 ? from : at + 1;
        }
        for (const QString &name : names) {
            EXPECT_FALSE(name.isEmpty() || name.contains(u',') || name.contains(u'#') ||
                         name.contains(u'(') || name.contains(u'\t'))
                << f.file << ": " << qPrintable(name);
        }
    }
    // Every file of the folder is read here.
    const QStringList present = QDir(*dir).entryList(QDir::Files, QDir::Name);
    for (const QString &file : present)
        EXPECT_TRUE(seen.contains(file)) << "not covered: " << qPrintable(file);
}

TEST(TnsNames, UnreadableFileIsAnErrorNamingIt)
{
    TTempDir dir;
    const QString missing = dir.FilePath(QStringLiteral("tnsnames.ora"));
    try {
        ReadTnsNames(missing);
        FAIL() << "no error";
    } catch (const EZaVError &e) {
        EXPECT_TRUE(e.Message().contains(missing)) << qPrintable(e.Message());
    }
}

TEST(TnsNames, FileLocatedThroughTheMachineHive)
{
    TTempHives hives;
    TTempDir home;
    EXPECT_EQ(LocateTnsNames(), std::nullopt);  // no key

    struct TCase {
        const char *what;
        QString values;
        bool net80;
        QString file;
    } cases[] = {
        {"TNS_ADMIN wins", QStringLiteral("\"TNS_ADMIN\"=\"/srv/tns\"\n\"ORACLE_HOME\"=\"%1\"\n"),
         true, QStringLiteral("/srv/tns/tnsnames.ora")},
        {"ORACLE_HOME with net80", QStringLiteral("\"TNS_ADMIN\"=\"\"\n\"ORACLE_HOME\"=\"%1\"\n"),
         true, home.FilePath(QStringLiteral("net80/admin/tnsnames.ora"))},
        {"ORACLE_HOME without net80", QStringLiteral("\"ORACLE_HOME\"=\"%1\"\n"), false,
         home.FilePath(QStringLiteral("network/admin/tnsnames.ora"))},
    };
    for (const TCase &c : cases) {
        QDir(home.FilePath(QStringLiteral("net80"))).removeRecursively();
        if (c.net80)
            QDir().mkpath(home.FilePath(QStringLiteral("net80/admin")));
        hives.WriteMachine(QStringLiteral("[HKEY_LOCAL_MACHINE\\Software\\ORACLE]\n") +
                           QString(c.values).arg(home.Path()));
        EXPECT_EQ(LocateTnsNames(), c.file) << c.what;
    }
}

TEST(SqlIni, ScanTable)
{
    const TScanCase cases[] = {
        {"server lines",
         "[ALPHA]\nquery=tcp,host,5000\n\n[BETA]\nmaster=tcp,host,5001\n",
         {"ALPHA", "BETA"}},
        {"CR LF endings", "[ALPHA]\r\nquery=tcp,host,5000\r\n[BETA]\r\n", {"ALPHA", "BETA"}},
        {"last line without line end", "[ALPHA]\nquery=x\n[OMEGA]", {"ALPHA", "OMEGA"}},
        {"blanks after the bracket", "[ALPHA]  \t\r\n", {"ALPHA"}},
        {"indented and commented lines name nothing",
         " [ALPHA]\n;[BETA]\n#[GAMMA]\n[DELTA]\n",
         {"DELTA"}},
        {"tab inside a name is kept", "[A\tB]\n", {"A\tB"}},
        {"nothing between the brackets", "[\n[]\n[X]\n", {"X"}},
        {"unclosed bracket", "[ALPHA\n", {"ALPHA"}},
        {"comment after the bracket", "[srv3]  ; note\n[srv4]]\n", {"srv3", "srv4"}},
        {"blanks inside the brackets", "[ srv5\t]\n", {"srv5"}},
        {"interfaces-style file", "LIVE\n\tquery tcp ether host 5000\n", {}},
        {"empty", "", {}},
    };
    for (const TScanCase &c : cases)
        EXPECT_EQ(SqlIni(c.text), c.names) << c.what;
}

TEST(SqlIni, RealWorldFiles)
{
    const std::optional<QString> dir = RealWorldDir(QStringLiteral("sql_ini"));
    if (!dir)
        GTEST_SKIP() << "real-world files not found; set MYR_REALWORLD_DATA";
    struct TFileCase {
        const char *file;
        QStringList names;
    } files[] = {
        {"asebox_sql_interfaces_style.ini", {}},
        {"asebox_sql_template.ini", {"yourserver"}},
        {"orynider_sql_mergeconflict.ini", {"yourserver"}},
        {"asebox_sql_mixed.ini",
         {"AFS-FAMOO", "AFS-IRP", "AFS-TAR-FDS", "ARC-CCS-MFS", "CROSS-CTS", "CROSS-PBL",
          "GFS-FAMOO", "TST-GFS-FAMOO", "ARC0_PAR_TST_IQS", "TEST-AFS-FAMOO", "TEST-AFS-IRP",
          "AMD1_PAR_DEV_SQL", "AMD1_PAR_PPD_SQL", "AMD3_PAR_DEV_SQL", "AMD1_PAR_LIV_SQL",
          "AMD1_PAR_LIV_SQL_NEW", "AMD1_PAR_TST_SQL", "AMD2_PAR_LIV_SQL"}},
    };
    QStringList seen;
    for (const TFileCase &f : files) {
        seen.append(QString::fromLatin1(f.file));
        EXPECT_EQ(SqlIni(ReadAll(*dir + u'/' + QString::fromLatin1(f.file))), f.names) << f.file;
    }
    for (const QString &file : QDir(*dir).entryList(QDir::Files, QDir::Name))
        EXPECT_TRUE(seen.contains(file)) << "not covered: " << qPrintable(file);
}

TEST(SqlIni, FileLocatedThroughTheMachineHive)
{
    TTempHives hives;
    EXPECT_EQ(LocateSqlIni(), std::nullopt);
    EXPECT_EQ(SybaseServerNames(), QStringList());
    TTempDir sybase;
    hives.WriteMachine(
        QStringLiteral("[HKEY_LOCAL_MACHINE\\Software\\SYBASE\\Setup]\n\"SYBASE\"=\"%1\"\n")
            .arg(sybase.Path()));
    EXPECT_EQ(LocateSqlIni(), sybase.FilePath(QStringLiteral("ini/sql.ini")));
    EXPECT_EQ(SybaseServerNames(), QStringList());  // no file: nothing, silently
    sybase.WriteFile(QStringLiteral("ini/sql.ini"), "[PROD]\r\nquery=tcp,db,5000\r\n[TEST]\r\n");
    EXPECT_EQ(SybaseServerNames(), (QStringList{"PROD", "TEST"}));
}

}  // namespace
