/*
 * Tests RegDocument, which reads and writes .reg text. Parse turns bytes (UTF-8 with or without
 * BOM, or UTF-16LE with BOM, with LF or CRLF line ends) into a tree of RegNode keys that hold
 * RegValue entries. Serialize writes the tree back as version 5 text. MustParse and ParseRealFile
 * fail the test on a parse error but still return an empty document, and ValueAt and StringAt walk
 * the tree through Find and Value. Real exports from the MYR_REALWORLD_DIR_OR_SKIP folder must
 * survive a parse, serialize and parse round trip. Synthetic input covers syntax, deletions,
 * escapes and the file and line named in error messages.
 */
#include "platform/regfile.h"
#include "platform/textcodec.h"
#include "realworld.h"
#include "tempdir.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace myr {
namespace {

// Returns an empty document instead of aborting, so the caller's own checks still run and add
// context to the failure.
RegDocument MustParse(const std::string &text)
{
    std::string error;
    auto doc = RegDocument::Parse(text, "test.reg", &error);
    EXPECT_TRUE(doc.has_value()) << error;
    return doc ? std::move(*doc) : RegDocument();
}

// dir and name are joined by plain concatenation, so dir must already end with a separator.
RegDocument ParseRealFile(const std::string &dir, const std::string &name)
{
    const std::string path = dir + name;
    std::string error;
    auto doc = RegDocument::Parse(test::ReadFileBytes(path), path, &error);
    EXPECT_TRUE(doc.has_value()) << error;
    return doc ? std::move(*doc) : RegDocument();
}

std::vector<std::string> Names(std::initializer_list<const char *> names)
{
    return {names.begin(), names.end()};
}

// Null when either the key path or the value is absent, so callers can ASSERT on the result.
const RegValue *ValueAt(const RegDocument &doc, std::initializer_list<const char *> key,
                        const char *value)
{
    const RegNode *node = doc.Find(Names(key));
    return node ? node->Value(value) : nullptr;
}

std::string StringAt(const RegDocument &doc, std::initializer_list<const char *> key,
                     const char *value)
{
    const RegValue *v = ValueAt(doc, key, value);
    // An absent value yields "<missing>", so EXPECT_EQ reports a readable mismatch rather than
    // dereferencing null.
    return v ? RegDataToString(v->data) : "<missing>";
}

// Same keys, names, types and bytes in the same order.
void ExpectSameTree(const RegNode &a, const RegNode &b, const std::string &where)
{
    // ASSERT stops this level as soon as names or counts differ, since the index loops below
    // assume equal sizes.
    ASSERT_EQ(a.name, b.name) << where;
    ASSERT_EQ(a.values.size(), b.values.size()) << where << "\\" << a.name;
    for (size_t i = 0; i < a.values.size(); ++i) {
        EXPECT_EQ(a.values[i].name, b.values[i].name) << where;
        EXPECT_EQ(a.values[i].type, b.values[i].type) << where << " " << a.values[i].name;
        EXPECT_EQ(a.values[i].data, b.values[i].data) << where << " " << a.values[i].name;
    }
    ASSERT_EQ(a.children.size(), b.children.size()) << where << "\\" << a.name;
    for (size_t i = 0; i < a.children.size(); ++i)
        ExpectSameTree(*a.children[i], *b.children[i], where + "\\" + a.name);
}

TEST(RegFileRealWorld, EveryFileParsesAndSurvivesARoundTrip)
{
    MYR_REALWORLD_DIR_OR_SKIP(regDir, "reg");
    size_t files = 0;
    // Each file is parsed, serialized and parsed again; both trees must match in order, names,
    // types and bytes.
    for (const auto &entry : std::filesystem::directory_iterator(regDir)) {
        SCOPED_TRACE(entry.path().string());
        const RegDocument doc = ParseRealFile(regDir, entry.path().filename().string());
        EXPECT_FALSE(doc.Top().children.empty());
        const RegDocument again = MustParse(doc.Serialize());
        ExpectSameTree(doc.Top(), again.Top(), "");
        ++files;
    }
    // At least eight files must have been seen, so an emptied folder does not pass silently.
    EXPECT_GE(files, 8u);
}

TEST(RegFileRealWorld, Regedit4AnsiFile)
{
    MYR_REALWORLD_DIR_OR_SKIP(regDir, "reg");
    const RegDocument doc = ParseRealFile(regDir, "psqlodbc_odbcinst.reg");
    EXPECT_EQ(
        StringAt(doc,
                 {"HKEY_LOCAL_MACHINE", "SOFTWARE", "ODBC", "ODBCINST.INI", "PostgreSQL Unicode"},
                 "Driver"),
        "PSQLODBC35W.DLL");
    // DWORD data is kept as four little-endian bytes: 1 becomes {1, 0, 0, 0}.
    const RegValue *usage =
        ValueAt(doc, {"HKEY_LOCAL_MACHINE", "SOFTWARE", "ODBC", "ODBCINST.INI", "PostgreSQL ANSI"},
                "UsageCount");
    ASSERT_NE(usage, nullptr);
    EXPECT_EQ(usage->type, RegType::DWord);
    EXPECT_EQ(usage->data, (std::vector<uint8_t>{1, 0, 0, 0}));
}

TEST(RegFileRealWorld, Utf16FileWithExpandStringOverContinuationLines)
{
    MYR_REALWORLD_DIR_OR_SKIP(regDir, "reg");
    const RegDocument doc = ParseRealFile(regDir, "mdttools_startmenu_hex2.reg");
    // In this UTF-16 file the value is hex(2) bytes spread over continuation lines;
    // RegDataToString returns it as UTF-8 text.
    const RegValue *v = ValueAt(
        doc, {"HKEY_LOCAL_MACHINE", "SOFTWARE", "Policies", "Microsoft", "Windows", "Explorer"},
        "StartLayoutFile");
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->type, RegType::ExpandString);
    EXPECT_EQ(
        RegDataToString(v->data),
        "C:\\Users\\Default\\AppData\\Local\\Microsoft\\Windows\\Shell\\LayoutModification.xml");
}

TEST(RegFileRealWorld, Utf16FileWithBinaryAndNonLatinText)
{
    MYR_REALWORLD_DIR_OR_SKIP(regDir, "reg");
    const RegDocument doc = ParseRealFile(regDir, "openeid_minidriver_install.reg");
    const std::initializer_list<const char *> key = {
        "HKEY_LOCAL_MACHINE",
        "SOFTWARE",
        "Microsoft",
        "Cryptography",
        "Calais",
        "SmartCards",
        "EstEID National ID Card (3.5 JavaCard cold ATR)"};
    const RegValue *atr = ValueAt(doc, key, "ATR");
    ASSERT_NE(atr, nullptr);
    EXPECT_EQ(atr->type, RegType::Binary);
    // Binary data keeps its exact length; only the first and last of the 20 bytes are compared.
    ASSERT_EQ(atr->data.size(), 20u);
    EXPECT_EQ(atr->data[0], 0x3B);
    EXPECT_EQ(atr->data[19], 0x03);
    // Text outside the Latin script must survive the UTF-16 to UTF-8 conversion.
    EXPECT_NE(StringAt(doc, key, "80000100").find("Введите код PIN для идентификации"),
              std::string::npos);
}

TEST(RegFileRealWorld, DeletedKeysCommentsAndEscapes)
{
    MYR_REALWORLD_DIR_OR_SKIP(regDir, "reg");
    const RegDocument doc = ParseRealFile(regDir, "winevdm_install.reg");
    const std::initializer_list<const char *> key = {
        "HKEY_LOCAL_MACHINE", "SOFTWARE", "Microsoft", "Windows NT",
        "CurrentVersion",     "NtVdm64",  "0OTVDM"};
    // Quotes escaped inside the value in the file come back without their backslashes.
    EXPECT_EQ(StringAt(doc, key, "CommandLine"), " --ntvdm64: \"%m\" --ntvdm64-args: %c");
    EXPECT_EQ(StringAt(doc, key, "MappedExeName"), "C:\\PATH\\TO\\otvdm.exe");
    // The test expects the file to delete this key, so Find returns null while the similarly named
    // 0OTVDM key stays.
    EXPECT_EQ(doc.Find(Names({"HKEY_LOCAL_MACHINE", "SOFTWARE", "Microsoft", "Windows NT",
                              "CurrentVersion", "NtVdm64", "OTVDM"})),
              nullptr);
}

TEST(RegFileRealWorld, SixteenBitFormatSetsDefaultValues)
{
    MYR_REALWORLD_DIR_OR_SKIP(regDir, "reg");
    const RegDocument doc = ParseRealFile(regDir, "csda_dsn_regedit3.reg");
    // The file uses the older format, whose lines set a key's default value; that value is looked
    // up under the empty name.
    EXPECT_EQ(
        StringAt(doc, {"HKEY_CURRENT_USER", "Software", "AIP", "csda", "Database", "DPA"}, ""),
        "DSN=DPATest1");
    EXPECT_EQ(
        StringAt(doc, {"HKEY_CURRENT_USER", "Software", "AIPTest", "csda", "Database", "HM"}, ""),
        "DSN=hotmetal2");
}

TEST(RegFileRealWorld, OdbcExportsKeepEveryDataSource)
{
    MYR_REALWORLD_DIR_OR_SKIP(regDir, "reg");
    const RegDocument medidata = ParseRealFile(regDir, "medidata_odbc.reg");
    const RegNode *odbcIni =
        medidata.Find(Names({"HKEY_LOCAL_MACHINE", "SOFTWARE", "Wow6432Node", "ODBC", "ODBC.INI"}));
    ASSERT_NE(odbcIni, nullptr);
    // More than 20 data sources under one key shows none are dropped when many sibling sections
    // follow each other.
    EXPECT_GT(odbcIni->children.size(), 20u);
    EXPECT_EQ(StringAt(medidata,
                       {"HKEY_LOCAL_MACHINE", "SOFTWARE", "Wow6432Node", "ODBC", "ODBC.INI",
                        "SIGMAGEST24"},
                       "Database"),
              "SIGMAGEST24");

    const RegDocument zesava = ParseRealFile(regDir, "zesava_hkcu_odbc.reg");
    EXPECT_EQ(
        StringAt(zesava, {"HKEY_CURRENT_USER", "Software", "ODBC", "ODBC.INI", "winccf"}, "Server"),
        "SANDRIY-PC\\TEW_SQLEXPRESS");
}

TEST(RegFileEncoding, SameContentInEveryEncodingAndLineEnd)
{
    // One document with non-ASCII text and a DWORD, which the lines below turn into each encoding
    // and line-end form.
    const std::string text =
        "Windows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE\\Software\\Tarvex]\n"
        "\"Name\"=\"Größe €\"\n\"Num\"=dword:0000002a\n";
    std::string crlf;
    // Each LF becomes CR LF; every other byte is copied as it is.
    for (const char c : text)
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    // A UTF-16LE byte-order mark followed by the CRLF text converted by Utf8ToUtf16Le.
    std::string utf16 = "\xFF\xFE";
    for (const uint8_t b : Utf8ToUtf16Le(crlf))
        utf16 += static_cast<char>(b);
    const std::pair<const char *, std::string> cases[] = {
        {"UTF-8 LF", text},
        {"UTF-8 CRLF", crlf},
        {"UTF-8 BOM", "\xEF\xBB\xBF" + text},
        {"UTF-16LE BOM CRLF", utf16},
    };
    for (const auto &[label, bytes] : cases) {
        SCOPED_TRACE(label);
        const RegDocument doc = MustParse(bytes);
        // Key and value names match without regard to case: Name is found as name, and Num as NUM
        // under a differently cased key.
        EXPECT_EQ(StringAt(doc, {"HKEY_LOCAL_MACHINE", "Software", "Tarvex"}, "name"), "Größe €");
        const RegValue *num = ValueAt(doc, {"HKEY_LOCAL_MACHINE", "SOFTWARE", "TARVEX"}, "NUM");
        ASSERT_NE(num, nullptr);
        // dword:0000002a is 42, stored little-endian.
        EXPECT_EQ(num->data, (std::vector<uint8_t>{0x2a, 0, 0, 0}));
    }
}

// As Windows exports an expandable string: UTF-16LE with a BOM, CR LF, a comment, and the
// hex(2) bytes (UTF-16 text) spread over continuation lines.
TEST(RegFileEncoding, Utf16ExpandStringOverContinuationLines)
{
    const std::string crlf = "Windows Registry Editor Version 5.00\r\n\r\n; exported\r\n"
                             "[HKEY_LOCAL_MACHINE\\Software\\T]\r\n"
                             "\"P\"=hex(2):25,00,48,00,4f,00,4d,00,45,00,25,00,2f,00,\\\r\n"
                             "  78,00,00,00\r\n";
    std::string utf16 = "\xFF\xFE";
    for (const uint8_t b : Utf8ToUtf16Le(crlf))
        utf16 += static_cast<char>(b);
    const RegDocument doc = MustParse(utf16);
    const RegValue *v = ValueAt(doc, {"HKEY_LOCAL_MACHINE", "Software", "T"}, "P");
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->type, RegType::ExpandString);
    // The header is version 5, so the hex(2) bytes are read as UTF-16LE, and the closing 00,00
    // terminator is not part of the returned text.
    EXPECT_EQ(RegDataToString(v->data), "%HOME%/x");
}

TEST(RegFileEncoding, Regedit4HexStringsAreEightBitText)
{
    // "%SystemRoot%\x" followed by 0xE9 (e acute in the Windows code page) and a terminator.
    const RegDocument doc =
        MustParse("REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\A]\r\n"
                  "\"P\"=hex(2):25,53,79,73,74,65,6d,52,6f,6f,74,25,5c,e9,00\r\n");
    // Under the REGEDIT4 header, hex(2) data has one byte per character, so the code-page byte
    // becomes UTF-8 and the 00 terminator is dropped.
    EXPECT_EQ(StringAt(doc, {"HKEY_LOCAL_MACHINE", "A"}, "P"), "%SystemRoot%\\é");
}

TEST(RegFileSyntax, DeletionsAndRepeatedSectionsApplyInOrder)
{
    // The sections apply in order. A\B gets x and y, and D is created under A\C. The same key,
    // spelled a\b, then sets X over x and deletes y. The final [-...] line removes A\C together
    // with D, and the value line in that deleted section is skipped.
    const RegDocument doc =
        MustParse("Windows Registry Editor Version 5.00\n"
                  "[HKEY_LOCAL_MACHINE\\A\\B]\n\"x\"=\"1\"\n\"y\"=\"2\"\n"
                  "[HKEY_LOCAL_MACHINE\\A\\C\\D]\n"
                  "[HKEY_LOCAL_MACHINE\\a\\b]\n\"X\"=\"3\"\n\"y\"=-\n"
                  "[-HKEY_LOCAL_MACHINE\\A\\C]\n\"ignored\"=\"in a deleted section\"\n");
    const RegNode *b = doc.Find(Names({"HKEY_LOCAL_MACHINE", "A", "B"}));
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(b->values.size(), 1u);
    EXPECT_EQ(b->values[0].name, "x");  // the first spelling stays
    EXPECT_EQ(RegDataToString(b->values[0].data), "3");
    EXPECT_EQ(doc.Find(Names({"HKEY_LOCAL_MACHINE", "A", "C"})), nullptr);
    // Only B is left under A once C and its subtree are gone.
    EXPECT_EQ(doc.Find(Names({"HKEY_LOCAL_MACHINE", "A"}))->children.size(), 1u);
}

TEST(RegFileSyntax, SerializedValuesReadBackExactly)
{
    // Built in memory through Create and SetValue rather than parsed, so Serialize must produce
    // every escape itself.
    RegDocument doc;
    // The key name holds a quote and ']', which must not end the section header when read back.
    RegNode &key = doc.Create(Names({"HKEY_CURRENT_USER", "Software", "Quote\"And]Bracket"}));
    std::vector<uint8_t> longBinary(100);
    for (size_t i = 0; i < longBinary.size(); ++i)
        longBinary[i] = static_cast<uint8_t>(i * 7);
    // The values cover the default value, backslashes and quotes, an embedded CR LF, each string
    // type, a DWORD, long and empty binary data, a raw type 0xb, and a value name that needs
    // escaping.
    const RegValue values[] = {
        {"", RegType::String, RegStringData("default")},
        {"path", RegType::String, RegStringData("C:\\dir\\\"quoted\"\\")},
        {"two lines", RegType::String, RegStringData("first\r\nsecond")},
        {"expand", RegType::ExpandString, RegStringData("%HOME%/x")},
        {"multi", RegType::MultiString, RegMultiStringData({"a", "bb", "ccc"})},
        {"dword", RegType::DWord, {0xff, 0xee, 0xdd, 0xcc}},
        {"binary", RegType::Binary, longBinary},
        {"empty binary", RegType::Binary, {}},
        {"qword", RegType{0xb}, {1, 2, 3, 4, 5, 6, 7, 8}},
        {"name \"with\" \\", RegType::String, RegStringData("")},
    };
    for (const RegValue &v : values)
        key.SetValue(v);
    const std::string text = doc.Serialize();
    EXPECT_EQ(text.rfind("Windows Registry Editor Version 5.00\n", 0), 0u);
    // The expected line is the path with each backslash and quote preceded by a backslash.
    EXPECT_NE(text.find("\"path\"=\"C:\\\\dir\\\\\\\"quoted\\\"\\\\\"\n"), std::string::npos)
        << text;
    // DWORD bytes ff ee dd cc in memory are written as the hex number ccddeeff.
    EXPECT_NE(text.find("\"dword\"=dword:ccddeeff\n"), std::string::npos);
    // No line may exceed 80 characters, which forces the long binary data onto continuation lines.
    for (size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos;
         start = end + 1)
        EXPECT_LE(end - start, 80u) << "line too long in\n" << text;
    // The written text must parse back into the same tree.
    ExpectSameTree(doc.Top(), MustParse(text).Top(), "");
}

// One bad input, with the line its error must name and a fragment its message must contain.
struct MalformedCase {
    const char *label;
    std::string text;
    int line;
    const char *what;
};

TEST(RegFileSyntax, MalformedInputNamesFileAndLine)
{
    const std::string h = "Windows Registry Editor Version 5.00\n\n";
    const MalformedCase cases[] = {
        {"no header", "[HKEY_LOCAL_MACHINE\\A]\n", 1, "not a registry file"},
        {"value before any key", h + "\"a\"=\"b\"\n", 3, "outside a key"},
        {"unterminated string", h + "[HKEY_LOCAL_MACHINE\\A]\n\"a\"=\"b\n", 4, "unterminated"},
        {"bad dword", h + "[HKEY_LOCAL_MACHINE\\A]\n\"a\"=dword:12345678z\n", 4, "dword"},
        {"bad hex byte after continuation",
         h + "[HKEY_LOCAL_MACHINE\\A]\n\"a\"=hex:00,01,\\\n  0g\n", 5, "bad byte"},
        {"unknown root", h + "[HKEY_NOWHERE\\A]\n", 3, "unknown root"},
        {"missing bracket", h + "[HKEY_LOCAL_MACHINE\\A\n", 3, "']'"},
        {"unknown value form", h + "[HKEY_LOCAL_MACHINE\\A]\n\"a\"=str:x\n", 4,
         "unknown value type"},
        {"key name too long", h + "[HKEY_LOCAL_MACHINE\\" + std::string(256, 'k') + "]\n", 3,
         "longer than 255"},
        {"garbage line", h + "[HKEY_LOCAL_MACHINE\\A]\nhello\n", 4, "expected"},
    };
    for (const MalformedCase &c : cases) {
        SCOPED_TRACE(c.label);
        std::string error;
        EXPECT_FALSE(RegDocument::Parse(c.text, "/some/dir/hive.reg", &error).has_value());
        // Each error starts with the file name given to Parse, followed by ": line N:".
        EXPECT_NE(error.find("/some/dir/hive.reg: line " + std::to_string(c.line) + ":"),
                  std::string::npos)
            << error;
        EXPECT_NE(error.find(c.what), std::string::npos) << error;
    }
}

TEST(RegFileSyntax, EmptyFileIsAnEmptyHive)
{
    // Empty input and a header with no keys both give an empty tree, not an error.
    EXPECT_TRUE(MustParse("").Top().children.empty());
    EXPECT_TRUE(MustParse("REGEDIT4\n").Top().children.empty());
}

}  // namespace
}  // namespace myr
