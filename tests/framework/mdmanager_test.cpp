/*
 * Tests the manager that reads the sectioned definition text, and the global manager that
 * GetManager returns. The text comes from a resource path or, failing that, a file. Loaded and
 * TSections build small texts and section names, which check parsing, case-insensitive lookup,
 * numbered keys, lists, and the pass 0 then pass 1 search of qualified sections. The embedded text
 * is checked value by value and against TScannedText, an independent line scanner. Each
 * TDefinitionScope chooses where the global manager reads from. The last tests drive
 * CheckDefinitionVersion through a scripted UI.
 */
#include "framework/mdmanager.h"

#include "framework/errors.h"
#include "tests/support/definitionscope.h"
#include "tests/support/scriptedui.h"
#include "tests/support/testenv.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

// Splits on '\n' only, so these texts need no '\r' handling; LoadLines receives the lines as
// given.
TMDManager Loaded(const QString &text)
{
    TMDManager m;
    m.LoadLines(text.split('\n'));
    return m;
}

// Supplies the two prefixes that Qualify puts in front of a section name; pass must be 0 or 1, the
// only indexes of m_names.
class TSections : public TDefinitionSections {
public:
    TSections(QString pass0, QString pass1) : m_names{std::move(pass0), std::move(pass1)} {}
    QString DefinitionSectionName(int pass) const override { return m_names[pass]; }

private:
    QString m_names[2];
};

// ---- the embedded text ---------------------------------------------------------------

TEST(DefinitionText, EmbeddedTextHoldsEveryValueList)
{
    // Points the global manager at the default locations while the scope lives; the lookups below
    // read GetManager.
    TDefinitionScope scope(DefaultDefinitionLocations());
    const TMDManager &m = GetManager();
    EXPECT_EQ(m.SectionNames(), QStringList({"Version", "Properties"}));
    EXPECT_EQ(m.GetValue("Version", "ZaVName"), "\"MYR Administration Facility\"");
    EXPECT_EQ(m.GetValue("Version", "ZaVVersion"), "3.00");

    // The shared list for the many settings that take only the two truth values after Closed.
    const QString tf = "Closed,FALSE,TRUE";
    const struct {
        const char *setting;
        QString items;
    } lists[] = {
        {"DEFAULT DRIVER", "Closed,PARADOX,DBASE,FOXPRO,ASCIIDRV"},
        {"NET PROTOCOL",
         "Closed,TNS,TCP/IP,SPX/IPX,NETBIOS,NAMED PIPES,DECNET,3270,VINES,APPC,ASYNC"},
        {"OPEN MODE", "Closed,READ/WRITE,READ ONLY"},
        {"SHARE MODE", "Closed,EXCLUSIVE,SHARED"},
        {"STRICTINTEGRTY", tf},
        {"SQLPASSTHRU MODE", "Closed,NOT SHARED,SHARED AUTOCOMMIT,SHARED NOAUTOCOMMIT"},
        {"LIST SYNONYMS", "Closed,NONE,ALL,PRIVATE"},
        {"BLOB EDIT LOGGING", tf},
        {"ENABLE SCHEMA CACHE", tf},
        {"ENABLE BCD", tf},
        {"ENABLE INTEGERS", tf},
        {"LOCAL SHARE", tf},
        {"MTS POOLING", tf},
        {"AUTO ODBC", tf},
        {"FOURDIGITYEAR", tf},
        {"YEARBIASED", tf},
        {"LEADINGZEROM", tf},
        {"LEADINGZEROD", tf},
        {"TWELVEHOUR", tf},
        {"SECONDS", tf},
        {"MILSECONDS", tf},
        {"LEADINGZERON", tf},
        {"COLLCHAR", "Closed,0,1,2"},
        {"DBNLS", "Closed,0,1,2"},
        {"SQLQRYMODE", "Closed,LOCAL,SERVER"},
        {"OBJECT MODE", tf},
    };
    int listed = 0;
    for (const auto &l : lists) {
        // With nullptr sections the key is read from the unqualified "Properties" section, and the
        // list is joined back with ',' so one string compares the whole list in order.
        EXPECT_EQ(m.GetList(nullptr, QString(l.setting) + ":Values").join(','), l.items)
            << l.setting;
        ++listed;
    }
    // Nothing else in the section is a value list.
    int valueKeys = 0;
    // Counts lines holding ":Values" but not ":Values2", so a value-list key added to the text
    // without a row in the table above fails the equality.
    for (const QString &line : *m.Section("Properties"))
        valueKeys += line.contains(":Values") && !line.contains(":Values2");
    EXPECT_EQ(valueKeys, listed);

    const struct {
        const char *key;
        const char *context;
    } help[] = {{":HelpContext", "4039"},         {"DB2:HelpContext", "4038"},
                {"INFORMIX:HelpContext", "4035"}, {"FENWICK:HelpContext", "4037"},
                {"MSACCESS:HelpContext", "4042"}, {"MSSQL:HelpContext", "4036"},
                {"ORACLE:HelpContext", "4034"},   {"STANDARD:HelpContext", "4045"},
                {"SYBASE:HelpContext", "4033"}};
    // Help contexts are read as joined text, not as lists.
    for (const auto &h : help)
        EXPECT_EQ(m.GetJoined(nullptr, h.key), h.context) << h.key;
    // A key with no line gives empty text rather than an error.
    EXPECT_EQ(m.GetJoined(nullptr, "PARADOX:HelpContext"), "");
    // Pins the section at 36 lines, so an added or removed line fails even when every lookup above
    // still passes.
    EXPECT_EQ(m.Section("Properties")->size(), 27 + 9);
}

// ---- lookups -------------------------------------------------------------------------

TEST(DefinitionText, SectionsAndKeysIgnoreCaseAndTheFirstSectionWins)
{
    // The text covers a line before any section, a comment, a blank line, a value holding '=', a
    // line with no '=', a repeated section name differing in case, and a padded name.
    const TMDManager m = Loaded("ZaVVersion=9.99\n"  // before any section: dropped
                                "[version]\n"
                                "; comment=1\n"
                                "\n"
                                "dbxversion=A=B\n"
                                "Plain\n"
                                "[Version]\n"
                                "DBXVERSION=second\n"
                                "[ spaced ]\n"
                                "k=v");
    // The value is everything after the first '='. The first "[version]" wins over the later
    // "[Version]", so "second" is never seen.
    EXPECT_EQ(m.GetValue("VERSION", "DbxVersion"), "A=B");
    EXPECT_EQ(m.GetValue("Version", "ZaVVersion", "none"), "none");
    EXPECT_EQ(m.GetValue("Version", "; comment", "none"), "none");
    // A line without '=' is a key with an empty value, so the default is not used.
    EXPECT_EQ(m.GetValue("Version", "plain", "none"), "");
    EXPECT_EQ(m.GetValue("Missing", "k", "def"), "def");
    EXPECT_EQ(m.GetValue(" spaced ", "k"), "v");
    // Section names are not trimmed: "spaced" does not match " spaced ".
    EXPECT_EQ(m.GetValue("spaced", "k", "untrimmed"), "untrimmed");
    // Both sections of the same name are listed, in file order and with their own case.
    EXPECT_EQ(m.SectionNames(), QStringList({"version", "Version", " spaced "}));
}

TEST(DefinitionText, NumberedKeysPlainFormAndJoining)
{
    const TMDManager m = Loaded("[Properties]\n"
                                "BOTH:Values=Closed,A\n"
                                "BOTH:Values1=Closed,B\n"
                                "GAP1=one\n"
                                "GAP3=three\n"
                                "LONG1=first part\n"
                                "LONG2=second,part\n"
                                "EMPTY2=x\n"
                                "EMPTY1=\n"
                                "ITEMS=a,,b,\n");
    // The plain key is found first, so the numbered "BOTH:Values1" line is not appended.
    EXPECT_EQ(m.GetList(nullptr, "BOTH:Values"), QStringList({"Closed", "A"}));
    // Numbering stops at the first missing number: GAP1 is read, GAP2 is absent, so GAP3 never is.
    EXPECT_EQ(m.GetNumbered("Properties", "GAP"), QStringList({"one"}));
    // EMPTY1 is present but empty, so the result is empty and EMPTY2 is not reached.
    EXPECT_EQ(m.GetNumbered("Properties", "EMPTY"), QStringList());
    // Numbered parts are joined with one space.
    EXPECT_EQ(m.GetJoined(nullptr, "LONG"), "first part second,part");
    // Each numbered part is split on ',' on its own. "first part" stays whole; "second,part" gives
    // two items. Splitting the joined text would give "first part second" instead.
    EXPECT_EQ(m.GetList(nullptr, "LONG"), QStringList({"first part", "second", "part"}));
    // "a,,b," keeps the inner empty item but drops the trailing one.
    EXPECT_EQ(m.GetList(nullptr, "ITEMS"), QStringList({"a", "", "b"}));
    EXPECT_EQ(m.GetList(nullptr, "NOPE"), QStringList());
}

TEST(DefinitionText, RootSectionsAreTriedPassZeroThenPassOne)
{
    const TMDManager m = Loaded("[Properties]\n"
                                "K=plain\n"
                                "[ORACLE Properties]\n"
                                "K=pass0\n"
                                "[SQL Properties]\n"
                                "K=pass1\n"
                                "ONLY1=x,y\n");
    // Three section pairs: both qualified sections exist, only pass 1 exists, and neither exists.
    const TSections oracle("ORACLE", "SQL");
    const TSections other("OTHER", "SQL");
    const TSections none("OTHER", "NONE");
    // Qualify puts the pass name and a space before the section; with nullptr the section name
    // stands alone.
    EXPECT_EQ(TMDManager::Qualify(&oracle, 1, "Properties"), "SQL Properties");
    EXPECT_EQ(TMDManager::Qualify(nullptr, 1, "Properties"), "Properties");
    // Pass 0's section is tried first and holds the key, so pass 1 is not read.
    EXPECT_EQ(m.GetJoined(&oracle, "K"), "pass0");
    EXPECT_EQ(m.GetJoined(&other, "K"), "pass1");
    // With sections given, the unqualified "Properties" is not a fallback, so the lookup gives
    // empty text.
    EXPECT_EQ(m.GetJoined(&none, "K"), "");
    EXPECT_EQ(m.GetList(&oracle, "ONLY1"), QStringList({"x", "y"}));
    // Only with nullptr is the unqualified section read.
    EXPECT_EQ(m.GetJoined(nullptr, "K"), "plain");
}

// The embedded text read line by line, and a key looked up by scanning its sections: the
// first section of the name, then its first line of the key.
struct TScannedText {
    // Each pair is a section name with its non-empty, non-comment lines, in file order.
    QList<std::pair<QString, QStringList>> Sections;

    // Parses independently of TMDManager: strips a trailing '\r', skips blank lines and lines
    // starting with ';', opens a section on "[...]", and drops lines before the first section.
    TScannedText()
    {
        QFile file(DefaultDefinitionLocations().ResourcePath);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        for (QString line : QString::fromUtf8(file.readAll()).split('\n')) {
            if (line.endsWith('\r'))
                line.chop(1);
            if (line.isEmpty() || line.startsWith(';'))
                continue;
            if (line.size() >= 2 && line.startsWith('[') && line.endsWith(']'))
                Sections.append({line.mid(1, line.size() - 2), {}});
            else if (!Sections.isEmpty())
                Sections.last().second.append(line);
        }
    }

    // The first section whose name matches ignoring case decides. If it lacks the key, def is
    // returned without trying later sections of the same name. A line without '=' matches as a
    // whole and yields "", because mid goes past its end.
    QString Value(const QString &section, const QString &key, const QString &def) const
    {
        for (const auto &[name, lines] : Sections) {
            if (name.compare(section, Qt::CaseInsensitive) != 0)
                continue;
            for (const QString &line : lines)
                if (line.section('=', 0, 0).compare(key, Qt::CaseInsensitive) == 0)
                    return line.mid(key.size() + 1);
            return def;
        }
        return def;
    }
};

TEST(DefinitionText, EveryKeyOfTheEmbeddedTextAnswersAsAScanOfItsLines)
{
    TDefinitionScope scope(DefaultDefinitionLocations());
    const TMDManager &m = GetManager();
    const TScannedText scanned;
    // Section counts must match, duplicate names included.
    ASSERT_EQ(m.SectionNames().size(), scanned.Sections.size());
    int keys = 0;
    for (const auto &[section, lines] : scanned.Sections) {
        for (const QString &line : lines) {
            const QString key = line.section('=', 0, 0);
            // Asks each key as stored, lower case, upper case, and with an extra "X". The last
            // should normally give the default in both implementations.
            for (const QString &asked : {key, key.toLower(), key.toUpper(), key + "X"}) {
                // Every question is asked under the section name as stored, upper case and lower
                // case, so case-insensitive section lookup is checked too.
                for (const QString &in : {section, section.toUpper(), section.toLower()}) {
                    SCOPED_TRACE(qPrintable(in + " / " + asked));
                    EXPECT_EQ(m.GetValue(in, asked, "<none>"), scanned.Value(in, asked, "<none>"));
                }
            }
            ++keys;
        }
        // Section, looked up by the lower-case name, must hold exactly the scanned lines: no
        // comments or blanks, and '\r' removed.
        EXPECT_EQ(*m.Section(section.toLower()), lines);
    }
    // Guards against a scan that finds nothing, which would pass every comparison above.
    EXPECT_GT(keys, 30);
    EXPECT_EQ(m.GetValue("No such section", "ZaVVersion", "<none>"), "<none>");
}

// ---- where the text comes from ---------------------------------------------------------

TEST(DefinitionText, FileBesideTheProgramStandsInOnlyWithoutTheResource)
{
    TTempDir dir;
    const QString file = dir.WriteFile("ZaV.DbI", "[Version]\r\nZaVVersion=from file\r\n");
    {
        // The resource exists, so the file's "from file" value is ignored and the embedded "3.00"
        // is read.
        TDefinitionScope scope({":/DBXDBI", file});
        EXPECT_EQ(GetManager().GetValue("Version", "ZaVVersion"), "3.00");
    }
    {
        // Without the resource the file is read; its "\r\n" endings do not leak into the value.
        TDefinitionScope scope({":/NO_SUCH_RESOURCE", file});
        EXPECT_EQ(GetManager().GetValue("Version", "ZaVVersion"), "from file");
        // A reload reads the file again.
        dir.WriteFile("ZaV.DbI", "[Version]\nZaVVersion=changed\n");
        GetManager().Load();
        EXPECT_EQ(GetManager().GetValue("Version", "ZaVVersion"), "changed");
        // A file that has gone leaves the manager empty.
        QFile::remove(file);
        GetManager().Load();
        // Loading a missing file clears the manager without throwing.
        EXPECT_TRUE(GetManager().SectionNames().isEmpty());
    }
}

TEST(DefinitionText, VersionCheckStopsOnMissingOrMismatchedText)
{
    // Each row gives a text and the one error message it must produce; a null message means the
    // check passes.
    const struct {
        const char *text;  // nullptr: no text at all
        const char *message;
    } table[] = {
        {nullptr, "ZaV.DbI was not found or identified.  It is needed to explore databases"},
        {"[Version]\nZaVName=x\n",
         "ZaV.DbI was not found or identified.  It is needed to explore databases"},
        {"[Version]\nZaVVersion=3.0\n", "ZaV.DbI version mismatch: expecting 3.00, found 3.0"},
        {"[Version]\nZaVVersion= 3.00\n", "ZaV.DbI version mismatch: expecting 3.00, found  3.00"},
        {"[version]\nzavversion=3.00\n", nullptr},
    };
    for (const auto &t : table) {
        SCOPED_TRACE(t.text ? t.text : "<none>");
        TTempDir dir;
        // With no text, the path names a file that is never written, so the load finds nothing.
        const QString file = t.text ? dir.WriteFile("ZaV.DbI", t.text) : dir.FilePath("ZaV.DbI");
        // An empty resource path leaves only the file to read.
        TDefinitionScope scope({QString(), file});
        TScriptedUI ui;
        if (!t.message) {
            EXPECT_NO_THROW(CheckDefinitionVersion());
            continue;
        }
        // Scripts an Ok answer to the expected message; EAbortOp must follow it.
        ui.AnswerMessage(t.message, TMsgButton::Ok);
        EXPECT_THROW(CheckDefinitionVersion(), EAbortOp);
        // Exactly one message is shown: no caption, an error icon, and only an Ok button.
        ASSERT_EQ(ui.Questions().size(), 1u);
        EXPECT_EQ(ui.Questions()[0].Caption, "");
        EXPECT_EQ(ui.Questions()[0].Icon, TMsgIcon::Error);
        EXPECT_EQ(ui.Questions()[0].Buttons, TMsgButtons(TMsgButton::Ok));
    }
}

TEST(DefinitionText, EmbeddedTextPassesTheVersionCheck)
{
    TDefinitionScope scope(DefaultDefinitionLocations());
    TScriptedUI ui;
    EXPECT_NO_THROW(CheckDefinitionVersion());
    // A passing check shows no message at all.
    EXPECT_TRUE(ui.Questions().empty());
}

}  // namespace
