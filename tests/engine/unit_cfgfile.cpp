// The configuration file reader and writer on their own.
#include "cfgfile.h"

#include <gtest/gtest.h>

using namespace velko;

TEST(CfgFile, ParsesSectionsInOrderAndWritesThemBackByteForByte)
{
    // The text holds a blank line after the header, a value with a second '=', an empty section
    // and an empty value, so the round trip below checks that each is written back exactly.
    const std::string text =
        ";MYRCFG 1 UTF-8\n\n[\\DATABASES\\Demo\\DB INFO]\nTYPE=STANDARD\nPATH=/a=b\n\n[\\DATABASES\\Demo\\DB OPEN]\n"
        "\n[\\SYSTEM\\INIT]\nVERSION=4.0\nAUTO ODBC=\n";
    CfgParseError err;
    auto tree = ParseCfgText(text, &err);
    ASSERT_TRUE(tree) << err.line << ": " << err.message;
    // The path elements differ in case from the section headers, so lookup ignores case in every
    // element.
    const CfgNode* info = tree->Find({"databases", "DEMO", "db info"});
    ASSERT_TRUE(info);
    EXPECT_EQ(info->Value("path").value_or("<none>"), "/a=b") << "the value keeps everything after the first =";
    EXPECT_TRUE(tree->Find({"DATABASES", "Demo", "DB OPEN"})->HasSection()) << "an empty section survives";
    std::string error;
    EXPECT_EQ(SerializeCfg(*tree, CfgForm::Utf8, &error).value_or("<failed>"), text);
}

TEST(CfgFile, ReadsCrLfCommentsAndTheLegacyForm)
{
    CfgParseError err;
    CfgForm form = CfgForm::Utf8;
    // The single byte \xe9 of the WIN31 form reads back as its UTF-8 pair \xc3\xa9, and writing
    // WIN31 turns it back into one byte; the comment line is not written back, and a blank line
    // follows the header instead.
    auto tree = ParseCfgText(";MYRCFG 1 WIN31\r\n; a comment\r\n[\\SYSTEM\\INIT]\r\nLANG=caf\xe9\r\n", &err, &form);
    ASSERT_TRUE(tree) << err.message;
    EXPECT_EQ(form, CfgForm::Win31);
    EXPECT_EQ(tree->Find({"SYSTEM", "INIT"})->Value("LANG").value_or("<none>"), "caf\xc3\xa9");
    std::string error;
    EXPECT_EQ(SerializeCfg(*tree, CfgForm::Win31, &error).value_or(""), ";MYRCFG 1 WIN31\r\n\r\n[\\SYSTEM\\INIT]\r\nLANG=caf\xe9\r\n");
}

TEST(CfgFile, SettingNamesThatWouldReadBackAsSomethingElseAreRefused)
{
    for (const char* name : {"", "[X", ";X", "A\nB"})
        EXPECT_FALSE(CheckSettingName(name).empty()) << name;
    EXPECT_TRUE(CheckSettingName("SERVER NAME").empty());
    // Values are capped: 1023 characters pass, 1024 are refused, and a tab inside a value is
    // allowed.
    EXPECT_FALSE(CheckSettingValue(std::string(1024, 'v')).empty());
    EXPECT_TRUE(CheckSettingValue(std::string(1023, 'v')).empty());
    EXPECT_TRUE(CheckSettingValue("a\tb").empty());
}
