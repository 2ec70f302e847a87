// The configuration file reader and writer on their own.
#include "cfgfile.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <optional>

using namespace velko;

TEST(CfgFile, ParsesSectionsInOrderAndWritesThemBackByteForByte)
{
    // The written form is a header line, then sections each preceded by one empty line. An empty
    // section and an empty value must both come back unchanged.
    const std::string text = ";MYRCFG 1 UTF-8\n\n[\\DATABASES\\Demo\\DB "
                             "INFO]\nTYPE=STANDARD\nPATH=/a=b\n\n[\\DATABASES\\Demo\\DB OPEN]\n"
                             "\n[\\SYSTEM\\INIT]\nVERSION=4.0\nAUTO ODBC=\n";
    CfgParseError err;
    auto tree = ParseCfgText(text, &err);
    ASSERT_TRUE(tree) << err.line << ": " << err.message;
    // Each path part is looked up without regard to case. The tree keeps the spelling it read, as
    // the byte-for-byte write below shows.
    const CfgNode *info = tree->Find({"databases", "DEMO", "db info"});
    ASSERT_TRUE(info);
    EXPECT_EQ(info->Value("path").value_or("<none>"), "/a=b")
        << "the value keeps everything after the first =";
    EXPECT_TRUE(tree->Find({"DATABASES", "Demo", "DB OPEN"})->HasSection())
        << "an empty section survives";
    std::string error;
    EXPECT_EQ(SerializeCfg(*tree, CfgForm::Utf8, &error).value_or("<failed>"), text);
}

TEST(CfgFile, ReadsCrLfCommentsAndTheLegacyForm)
{
    CfgParseError err;
    CfgForm form = CfgForm::Utf8;
    // The header line names the form, and the parser reports it through the third argument. These
    // lines end in CR LF and include a comment.
    auto tree = ParseCfgText(
        ";MYRCFG 1 WIN31\r\n; a comment\r\n[\\SYSTEM\\INIT]\r\nLANG=caf\xe9\r\n", &err, &form);
    ASSERT_TRUE(tree) << err.message;
    EXPECT_EQ(form, CfgForm::Win31);
    // The value held in the tree differs from the bytes in the file. Writing in the legacy form
    // restores those bytes.
    EXPECT_EQ(tree->Find({"SYSTEM", "INIT"})->Value("LANG").value_or("<none>"), "caf\xc3\xa9");
    std::string error;
    // The comment is dropped, an empty line goes before the section, and this form keeps CR LF.
    EXPECT_EQ(SerializeCfg(*tree, CfgForm::Win31, &error).value_or(""),
              ";MYRCFG 1 WIN31\r\n\r\n[\\SYSTEM\\INIT]\r\nLANG=caf\xe9\r\n");
}

TEST(CfgFile, SettingNamesThatWouldReadBackAsSomethingElseAreRefused)
{
    // Refused names are the empty one, those starting with [ or ;, and those with a line break.
    // Each would read back as something other than a setting.
    for (const char *name : {"", "[X", ";X", "A\nB"})
        EXPECT_FALSE(CheckSettingName(name).empty()) << name;
    EXPECT_TRUE(CheckSettingName("SERVER NAME").empty());
    // A value may be at most 1023 bytes, so 1024 is refused and 1023 accepted. A tab inside a
    // value is allowed.
    EXPECT_FALSE(CheckSettingValue(std::string(1024, 'v')).empty());
    EXPECT_TRUE(CheckSettingValue(std::string(1023, 'v')).empty());
    EXPECT_TRUE(CheckSettingValue("a\tb").empty());
}

namespace {

// The exact bytes the writer makes: groups in path order (DATABASES, DRIVERS, SYSTEM), aliases
// sorted without case (Alpha, beta, GAMMA), one empty line before each section, and a final line
// break.
const std::string kWritten =
    ";MYRCFG 1 UTF-8\n\n[\\DATABASES\\Alpha\\DB "
    "INFO]\nTYPE=STANDARD\nPATH=/a\n\n[\\DATABASES\\Alpha\\DB OPEN]\n"
    "\n[\\DATABASES\\beta\\DB INFO]\nTYPE=ORACLE\n\n[\\DATABASES\\GAMMA\\DB INFO]\nTYPE=STANDARD\n"
    "\n[\\DRIVERS\\ORACLE\\INIT]\nDLL32=VKORA32.DLL\n\n[\\SYSTEM\\INIT]\nVERSION=4.0\nLANGDRIVER="
    "\n";

std::string Written(const CfgTree &tree)
{
    // A failed write gives "<failed>", so any comparison against it fails visibly.
    std::string error;
    return SerializeCfg(tree, CfgForm::Utf8, &error).value_or("<failed>");
}

}  // namespace

TEST(CfgFile, TellsWhetherTheBytesAreExactlyWhatTheWriterMakesOfThem)
{
    auto replaced = [](std::string text, const std::string &from, const std::string &to) {
        // Replaces the first occurrence only; every from text used below must occur in kWritten.
        return text.replace(text.find(from), from.size(), to);
    };
    const struct {
        const char *what;
        std::string text;
    } cases[] = {
        {"as written", kWritten},
        {"CR LF line ends",
         [] {
             std::string crlf;
             for (char c : kWritten)
                 crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
             return crlf;
         }()},
        {"a comment", replaced(kWritten, "\n[\\SYSTEM", "; note\n\n[\\SYSTEM")},
        {"a byte order mark", "\xEF\xBB\xBF" + kWritten},
        {"the legacy form", replaced(kWritten, "UTF-8", "WIN31")},
        {"sections out of order",
         replaced(replaced(kWritten, "\n[\\SYSTEM\\INIT]\nVERSION=4.0\nLANGDRIVER=\n", ""),
                  "\n[\\DATABASES\\Alpha\\DB INFO]",
                  "\n[\\SYSTEM\\INIT]\nVERSION=4.0\nLANGDRIVER=\n\n[\\DATABASES\\Alpha\\DB INFO]")},
        {"two empty lines", replaced(kWritten, "\n[\\DRIVERS", "\n\n[\\DRIVERS")},
        {"no empty line before a section",
         replaced(kWritten, "STANDARD\n\n[\\DRIVERS", "STANDARD\n[\\DRIVERS")},
        {"a blank line of spaces", replaced(kWritten, "\n[\\DRIVERS", "  \n[\\DRIVERS")},
        {"no line break at the end", kWritten.substr(0, kWritten.size() - 1)},
        {"a name spelled otherwise later",
         replaced(kWritten, "[\\DATABASES\\Alpha\\DB OPEN]", "[\\DATABASES\\ALPHA\\DB OPEN]")},
        {"a parent's section after its children",
         replaced(kWritten, "\n[\\SYSTEM\\INIT]", "\n[\\SYSTEM\\INIT\\X]\n\n[\\SYSTEM\\INIT]")},
    };
    for (const auto &c : cases) {
        CfgParseError err;
        auto tree = ParseCfgText(c.text, &err);
        ASSERT_TRUE(tree) << c.what << ": " << err.line << ": " << err.message;
        // Every variant must parse, but only the writer's exact output counts as written.
        // SourceIsWritten must agree both with a real rewrite and with equality to kWritten.
        EXPECT_EQ(tree->SourceIsWritten(), Written(*tree) == c.text) << c.what;
        EXPECT_EQ(tree->SourceIsWritten(), c.text == kWritten) << c.what;
    }
}

TEST(CfgFile, ASpliceOfTheChangedObjectsGivesTheSameBytesAsWritingAll)
{
    const struct {
        const char *what;
        std::function<void(CfgTree &, CfgChanges &)> edit;
    } cases[] = {
        {"nothing", [](CfgTree &, CfgChanges &) {}},
        {"a setting of the middle alias",
         [](CfgTree &t, CfgChanges &c) {
             t.Find({"DATABASES", "BETA", "DB INFO"})->Set("type", "SYBASE");
             // Each edit changes the tree and records the changed path in CfgChanges. The recorded
             // spelling need not match: BETA is edited and beta recorded.
             c.Add({"DATABASES", "beta"});
         }},
        {"aliases added first, between and last",
         [](CfgTree &t, CfgChanges &c) {
             for (const char *name : {"AAA", "Beta2", "zz"}) {
                 CfgNode &info = t.Ensure({"DATABASES", name, "DB INFO"});
                 info.MarkSection();
                 info.Set("TYPE", "STANDARD");
                 c.Add({"DATABASES", name});
             }
         }},
        {"an alias deleted",
         [](CfgTree &t, CfgChanges &c) {
             // The alias is removed as beta and recorded as BETA.
             t.Remove({"DATABASES", "beta"});
             c.Add({"DATABASES", "BETA"});
         }},
        {"every alias deleted (the group stays, empty)",
         [](CfgTree &t, CfgChanges &c) {
             for (const char *name : {"ALPHA", "BETA", "GAMMA"}) {
                 t.Remove({"DATABASES", name});
                 c.Add({"DATABASES", name});
             }
         }},
        {"a system section and a whole group",
         [](CfgTree &t, CfgChanges &c) {
             t.Find({"SYSTEM", "INIT"})->Set("LANGDRIVER", "ascii");
             c.Add({"SYSTEM", "INIT"});
             // Removing the whole DRIVERS group records only the group's path.
             t.Root().RemoveChild("DRIVERS");
             c.Add({"DRIVERS"});
         }},
        {"a new group with a section of its own",
         [](CfgTree &t, CfgChanges &c) {
             CfgNode &group = t.Ensure({"FORMATS"});
             // FORMATS carries a section of its own as well as a child section DATE.
             group.MarkSection();
             group.Set("A", "1");
             t.Ensure({"FORMATS", "DATE"}).MarkSection();
             c.Add({"FORMATS"});
         }},
        {"an alias replaced by a copy from another tree",
         [](CfgTree &t, CfgChanges &c) {
             CfgParseError err;
             auto other = ParseCfgText(
                 ";MYRCFG 1 UTF-8\n[\\DATABASES\\GAMMA\\DB OPEN]\nUSER NAME=x\n", &err);
             // other is destroyed when the lambda returns, before the splice reads this tree's
             // GAMMA.
             t.Find({"DATABASES"})->PutChild(*other->Find({"DATABASES", "gamma"}));
             c.Add({"DATABASES", "GAMMA"});
         }},
    };
    for (const auto &c : cases) {
        CfgParseError err;
        auto tree = ParseCfgText(kWritten, &err);
        ASSERT_TRUE(tree && tree->SourceIsWritten()) << err.message;
        CfgChanges changes;
        c.edit(*tree, changes);
        // Splicing only the changed objects into the original source must give the same bytes as a
        // full rewrite of the edited tree.
        EXPECT_EQ(SpliceCfgText(*tree, tree->Source(), changes), Written(*tree)) << c.what;
    }
}

TEST(CfgFile, SectionsInAnyOrderAreFoundAndWrittenInPathOrder)
{
    std::string text = ";MYRCFG 1 UTF-8\n";
    // 300 DB INFO sections in descending order, then DB OPEN sections of the same aliases in
    // ascending order with other spellings. Each must still join its alias.
    for (int i = 299; i >= 0; --i)
        text += "[\\DATABASES\\Db" + std::to_string(i) + "\\DB INFO]\nTYPE=T" + std::to_string(i) +
                "\n";
    for (int i = 0; i < 300; ++i)  // the same aliases again, met in the middle of their list
        text += "[\\databases\\DB" + std::to_string(i) + "\\DB OPEN]\nUSER NAME=U" +
                std::to_string(i) + "\n";
    CfgParseError err;
    auto tree = ParseCfgText(text, &err);
    ASSERT_TRUE(tree) << err.message;
    for (int i = 0; i < 300; ++i) {
        ASSERT_EQ(tree->Find({"DATABASES", "DB" + std::to_string(i), "db info"})
                      ->Value("TYPE")
                      .value_or(""),
                  "T" + std::to_string(i));
        ASSERT_EQ(tree->Find({"DATABASES", "db" + std::to_string(i), "DB OPEN"})
                      ->Value("USER NAME")
                      .value_or(""),
                  "U" + std::to_string(i));
    }
    EXPECT_FALSE(ParseCfgText(text + "[\\DATABASES\\Db150\\db info]\n", &err));
    EXPECT_EQ(err.line, 1202);
    EXPECT_NE(err.message.find("appears twice"), std::string::npos) << err.message;
    // The writer puts the sections in path order, so reparsing its output counts as written. Both
    // sections of an alias sit under one node, which leaves 300 alias nodes.
    auto again = ParseCfgText(Written(*tree), &err);
    ASSERT_TRUE(again);
    EXPECT_TRUE(again->SourceIsWritten()) << "the writer lists the sections in path order";
    EXPECT_EQ(again->Find({"DATABASES"})->Children().size(), 300u);
}

// A tree large enough to fill many blocks of its arena, copied and moved: every node edits
// its own tree (the arena found from the node), a copy outlives the tree it was made from, and a
// value larger than a block is kept whole.
TEST(CfgFile, NodesOfManyBlocksEditTheirOwnTreeAfterCopiesAndMoves)
{
    constexpr int kAliases = 20000;
    std::string text = ";MYRCFG 1 UTF-8\n";
    for (int i = 0; i < kAliases; ++i)
        text += "[\\DATABASES\\A" + std::to_string(i) + "\\DB INFO]\nTYPE=T\n";
    CfgParseError err;
    auto parsed = ParseCfgText(text, &err);
    ASSERT_TRUE(parsed) << err.message;
    // One value longer than an arena block, to check that it is kept whole.
    const std::string big(CfgArena::kBlockSize + 1000, 'v');
    std::optional<CfgTree> copy;
    // The copy is made while parsed still exists, then edited at the first, middle and last alias.
    copy.emplace(*parsed);
    for (const int i : {0, kAliases / 2, kAliases - 1}) {
        const std::string name = "A" + std::to_string(i);
        copy->Find({"DATABASES", name, "DB INFO"})->Set("PATH", "/copy" + std::to_string(i));
        copy->Find({"DATABASES", name})->EnsureChild("DB OPEN").Set("BIG", big);
    }
    parsed.reset();  // the copy's nodes must keep working once the parsed tree and its arena go
    // After the move and the copy's reset, any edit must land in moved's own arena.
    CfgTree moved(std::move(*copy));
    copy.reset();
    moved.Ensure({"DATABASES", "A1", "DB OPEN"}).Set("USER NAME", "u");
    for (const int i : {0, kAliases / 2, kAliases - 1}) {
        SCOPED_TRACE(i);
        const std::string name = "A" + std::to_string(i);
        EXPECT_EQ(moved.Find({"DATABASES", name, "DB INFO"})->Value("PATH").value_or(""),
                  "/copy" + std::to_string(i));
        EXPECT_EQ(moved.Find({"DATABASES", name, "DB OPEN"})->Value("BIG").value_or(""), big);
    }
    EXPECT_EQ(moved.Find({"DATABASES", "A1", "DB OPEN"})->Value("USER NAME").value_or(""), "u");
    // No alias is lost through the copy and the move: 20000 children remain.
    EXPECT_EQ(moved.Find({"DATABASES"})->Children().size(), size_t(kAliases));
}

// A list of children too long to share the arena's blocks is trimmed to its count once read;
// edits grow and shrink it again. A node with a section and children keeps both through edits
// of either.
TEST(CfgFile, LongListsAndNodesWithSectionAndChildrenTakeEdits)
{
    constexpr int kAliases = 20000;
    // Zero-padded names (A00000 to A19999) make string order match numeric order.
    const auto name = [](int i) {
        char text[16];
        std::snprintf(text, sizeof text, "A%05d", i);
        return std::string(text);
    };
    std::string text = ";MYRCFG 1 UTF-8\n";
    for (int i = 0; i < kAliases; ++i)
        text += "\n[\\DATABASES\\" + name(i) + "\\DB INFO]\nTYPE=T\n";
    // DRIVERS\X has both its own section and a child INIT.
    text += "\n[\\DRIVERS\\X]\nK=1\n\n[\\DRIVERS\\X\\INIT]\nTYPE=T\n";
    CfgParseError err;
    auto tree = ParseCfgText(text, &err);
    ASSERT_TRUE(tree) << err.message;

    CfgNode &aliases = *tree->Find({"DATABASES"});
    // B sorts after every A-name and A before A00000, so the additions land at both ends. One
    // removal in the middle leaves 20000 - 1 + 2 = 20001 children.
    aliases.EnsureChild("B").EnsureChild("DB INFO").Set("TYPE", "T");
    aliases.EnsureChild("A");
    EXPECT_TRUE(aliases.RemoveChild(name(kAliases / 2)));
    const auto children = aliases.Children();
    ASSERT_EQ(children.size(), size_t(kAliases + 1));
    EXPECT_EQ(children[0]->Name(), "A");
    EXPECT_EQ(children[1]->Name(), name(0));
    EXPECT_EQ(children[kAliases]->Name(), "B");
    // Each child's key compares below the next child's name, so the order holds after the edits.
    for (size_t i = 1; i < children.size(); ++i)
        ASSERT_LT(CompareKey(children[i - 1]->Key(), children[i]->Name()), 0) << i;
    EXPECT_EQ(tree->Find({"DATABASES", name(kAliases - 1), "DB INFO"})->Value("TYPE"), "T");

    CfgNode &x = *tree->Find({"DRIVERS", "X"});
    // Settings and children of X are edited in turn. Afterwards X holds just K2 and K3 as settings
    // and Y and INIT as children.
    x.Set("K2", "2");
    x.EnsureChild("Y").Set("V", "y");
    EXPECT_TRUE(x.Remove("K"));
    x.Set("K3", "3");
    EXPECT_TRUE(x.RemoveChild("INIT"));
    x.EnsureChild("INIT").Set("TYPE", "U");
    EXPECT_EQ(x.Entries().size(), 2u);
    EXPECT_EQ(x.Value("K2"), "2");
    EXPECT_EQ(x.Value("K3"), "3");
    EXPECT_FALSE(x.Value("K"));
    ASSERT_EQ(x.Children().size(), 2u);
    EXPECT_EQ(x.Child("Y")->Value("V"), "y");
    EXPECT_EQ(x.Child("INIT")->Value("TYPE"), "U");

    // Written from a copy, read back and written again, the result must match the original tree's
    // bytes.
    const CfgTree copy(*tree);
    auto again = ParseCfgText(Written(copy), &err);
    ASSERT_TRUE(again) << err.message;
    EXPECT_EQ(Written(*again), Written(*tree));
    EXPECT_EQ(again->Find({"DRIVERS", "X"})->Value("K3"), "3");
}
