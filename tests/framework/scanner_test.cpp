/*
 * Tests TScanner, a cursor over text with 1-based positions, and the free text helpers that split,
 * quote and look up strings. SetText puts Position at 1, and each read returns the character at
 * Position and moves it on. ReadToken stops at a member of a TCharSet, where member 0 stands for
 * the end of the text. EscapeChar and DoubledQuotes change how tokens and quoted strings end.
 * Failures surface as EZaVError, and ErrorOf turns each one into its message so it can be compared
 * with the expected text.
 */
#include "framework/scanner.h"
#include "framework/texthelpers.h"

#include "framework/errors.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

// Returns what() as a std::string so that messages compare directly with string literals.
std::string Msg(const std::exception &e)
{
    return e.what();
}

// Runs f and returns the EZaVError message, or "<no error>" when f returns normally; exceptions of
// any other type pass through to the test.
template<typename F>
std::string ErrorOf(F &&f)
{
    try {
        f();
    } catch (const EZaVError &e) {
        return Msg(e);
    }
    return "<no error>";
}

// Without the 0 member, ReadToken consumes the slash and raises if the text runs out first.
const TCharSet Slash{u'/'};
// The 0 member lets the end of the text close a token, and ReadToken then stops before a slash
// instead of consuming it.
const TCharSet SlashOrEnd{u'/', 0};

// ---- TScanner ------------------------------------------------------------------------

TEST(Scanner, NewScannerIsEmptyAndSetTextStartsAtOne)
{
    TScanner s;
    EXPECT_EQ(s.Position, 0);
    EXPECT_TRUE(s.Text.isEmpty());
    EXPECT_TRUE(s.EscapeChar.isNull());
    EXPECT_TRUE(s.Delimiter.isNull());
    EXPECT_FALSE(s.DoubledQuotes);
    // Trace for "abc": NextChar(0) reads 'a' and stays at 1, NextChar() reads 'a' and moves to 2,
    // NextChar(2) reads 'b' and moves to 4. Position 4 is past the end, but 4-1=3 is still inside
    // the text.
    s.SetText("abc");
    EXPECT_EQ(s.Position, 1);
    EXPECT_EQ(s.NextChar(0), QChar('a'));
    EXPECT_EQ(s.NextChar(), QChar('a'));
    EXPECT_EQ(s.NextChar(2), QChar('b'));
    EXPECT_EQ(s.Position, 4);
    EXPECT_FALSE(s.InBounds());
    EXPECT_TRUE(s.InBounds(-1));
    EXPECT_TRUE(s.NextChar(0).isNull());
    EXPECT_FALSE(s.CharIs(0, QChar(0)));  // out of bounds is never a match
    EXPECT_FALSE(s.InBounds(-4));
}

TEST(Scanner, SkipCharMovesOnlyOnAMember)
{
    TScanner s;
    s.SetText("/a");
    // A failed skip leaves Position where it was.
    EXPECT_FALSE(s.SkipChar(TCharSet{u'a'}));
    EXPECT_EQ(s.Position, 1);
    EXPECT_TRUE(s.SkipChar(Slash));
    EXPECT_EQ(s.Position, 2);
    EXPECT_TRUE(s.CharInSet(0, TCharSet::Range(u'a', u'z')));
    EXPECT_FALSE(s.CharInSet(1, TCharSet::Range(u'a', u'z')));
}

TEST(Scanner, ReadTokenWithoutEndInSetConsumesTheTerminator)
{
    TScanner s;
    s.SetText("ab/cd/");
    // "ab/cd/": the slash at 3 is consumed, so the next token starts at 4.
    EXPECT_EQ(s.ReadToken(Slash), "ab");
    EXPECT_EQ(s.Position, 4);
    EXPECT_EQ(s.ReadToken(Slash), "cd");
    EXPECT_FALSE(s.InBounds());
}

TEST(Scanner, ReadTokenWithEndInSetLeavesTheTerminator)
{
    TScanner s;
    s.SetText("ab/cd");
    EXPECT_EQ(s.ReadToken(SlashOrEnd), "ab");
    EXPECT_TRUE(s.CharIs(0, '/'));
    s.Advance();
    EXPECT_EQ(s.ReadToken(SlashOrEnd), "cd");
    EXPECT_EQ(s.Position, 6);  // just past the end
}

TEST(Scanner, ReadTokenRunningOutWithoutEndInSetRaisesWithTheWholeText)
{
    TScanner s;
    s.SetText("ab/cd");
    // Position 4 is 'c' and no slash follows it, yet the message quotes the whole text rather than
    // the part left unread.
    s.Position = 4;
    EXPECT_EQ(ErrorOf([&] { s.ReadToken(Slash); }), "Mapping error: Token not found: ab/cd");
}

TEST(Scanner, SkipToRemovesEscapesAndTakesTheEscapedCharacterLiterally)
{
    TScanner s;
    s.EscapeChar = '\\';
    s.SetText(R"(a\/b/c)");
    // The escape is taken out of Text itself, so later positions refer to the shortened text
    // "a/b/c".
    EXPECT_EQ(s.ReadToken(Slash), "a/b");
    EXPECT_EQ(s.Text, "a/b/c");
    EXPECT_EQ(s.ReadToken(SlashOrEnd), "c");

    // An escaped escape character is a literal backslash and escapes nothing after it.
    s.SetText(R"(a\\/b)");
    EXPECT_EQ(s.ReadToken(Slash), R"(a\)");
    EXPECT_EQ(s.ReadToken(SlashOrEnd), "b");
}

TEST(Scanner, WithoutEscapeCharacterBackslashIsOrdinary)
{
    TScanner s;
    s.SetText(R"(a\/b)");
    EXPECT_EQ(s.ReadToken(Slash), R"(a\)");
    EXPECT_FALSE(s.IsEscaped());
}

// positionAfter is the Position ReadQuoted leaves, one past the closing quote; error is compared
// only when quoted is null.
struct QuotedCase {
    const char *text;
    bool doubled;
    const char *quoted;  // nullptr: raises
    int positionAfter;
    const char *error;
};

// Lets gtest name a failing parameter by its input text instead of by raw bytes.
void PrintTo(const QuotedCase &c, std::ostream *os)
{
    *os << c.text << (c.doubled ? " (doubled quotes)" : "");
}

class ScannerQuoted : public testing::TestWithParam<QuotedCase> {};

TEST_P(ScannerQuoted, ReadsOrReportsTheOpeningPosition)
{
    const QuotedCase &c = GetParam();
    TScanner s;
    s.DoubledQuotes = c.doubled;
    s.SetText(QString::fromUtf8(c.text));
    if (c.quoted) {
        EXPECT_EQ(s.ReadQuoted(), QString::fromUtf8(c.quoted));
        EXPECT_EQ(s.Position, c.positionAfter);
    } else {
        EXPECT_EQ(ErrorOf([&] { s.ReadQuoted(); }), c.error);
    }
}

// Trace for the first row: the quote at 1 opens, the quote at 4 closes, so Position is 5. In
// 'a"b'c the single quote opens the string and the double quote inside it is ordinary. The errors
// give the position of the opening quote, not the end of the text.
INSTANTIATE_TEST_SUITE_P(
    Table, ScannerQuoted,
    testing::Values(
        QuotedCase{R"("ab"/x)", false, "ab", 5, nullptr},
        QuotedCase{R"("")", false, "", 3, nullptr},
        QuotedCase{R"('a"b'c)", false, R"(a"b)", 6, nullptr},
        // Doubled quotes stay doubled in the result; they only keep the string open.
        QuotedCase{R"("a""b")", true, R"(a""b)", 7, nullptr},
        // Without doubled quotes the second quote closes, the third opens a new string.
        QuotedCase{R"("a""b")", false, "a", 4, nullptr},
        QuotedCase{R"("abc)", false, nullptr, 0, R"(A closing " is missing after character 1)"},
        QuotedCase{R"("a""b)", true, nullptr, 0, R"(A closing " is missing after character 1)"}));

TEST(Scanner, DoubledQuoteWithoutTheRuleNeedsASecondClosingQuote)
{
    TScanner s;
    // Position 3 is the opening quote. Without the doubled-quote rule the string "a" closes at 5,
    // and Position 6 is the quote that opens a second string which is never closed.
    s.SetText(R"(x/"a""b)");
    s.Position = 3;
    s.ReadQuoted();
    EXPECT_EQ(s.Position, 6);  // the second string opens at 6 and never closes
    EXPECT_EQ(ErrorOf([&] { s.SkipQuoted(); }), R"(A closing " is missing after character 6)");
}

TEST(Scanner, EscapedQuoteDoesNotCloseTheString)
{
    TScanner s;
    s.EscapeChar = '\\';
    s.SetText(R"("a\"b"z)");
    // ReadQuoted keeps the escape in its result, unlike ReadToken.
    EXPECT_EQ(s.ReadQuoted(), R"(a\"b)");
    EXPECT_TRUE(s.CharIs(0, 'z'));
}

TEST(Scanner, SetPairsSplitsAtTheFirstCommaAndKeepsUnchangedLists)
{
    TScanner s;
    // Each pair splits at its first comma only, so "(,),x" gives "(" and "),x", and a pair without
    // a comma gets an empty closer.
    s.SetPairs({"/*,*/", "--", "(,),x"});
    EXPECT_EQ(s.Openers, QStringList({"/*", "--", "("}));
    EXPECT_EQ(s.Closers, QStringList({"*/", "", "),x"}));
    s.Openers.clear();
    s.SetPairs({"/*,*/", "--", "(,),x"});
    EXPECT_TRUE(s.Openers.isEmpty()) << "same pairs must not rebuild";
}

// ---- text helpers --------------------------------------------------------------------

TEST(TextHelpers, SplitKeepsInnerEmptyPiecesButNotATrailingOne)
{
    const TCharSet comma{u','};
    const struct {
        const char *text;
        QStringList pieces;
    } cases[] = {
        {"a,,b", {"a", "", "b"}}, {"a,", {"a"}},      {"", {}},
        {",a", {"", "a"}},        {"a,,", {"a", ""}}, {"Closed,0,1,2", {"Closed", "0", "1", "2"}},
    };
    for (const auto &c : cases) {
        // lines starts out holding "stale" to show that Split replaces its output instead of
        // appending to it.
        QStringList lines{"stale"};
        Split(c.text, comma, lines);
        EXPECT_EQ(lines, c.pieces) << c.text;
    }
    // Any member of the set separates pieces.
    EXPECT_EQ(Split("a b;c", TCharSet{u' ', u';'}), QStringList({"a", "b", "c"}));
    EXPECT_EQ(Join({"a", "", "b"}, ','), "a,,b");
    EXPECT_EQ(Join({}, ','), "");
}

TEST(TextHelpers, NameValueHalvesSplitAtTheFirstSign)
{
    // The split is at the first '=': with no sign the whole text is the name and the value is
    // empty.
    EXPECT_EQ(NamePart("PATH"), "PATH");
    EXPECT_EQ(ValuePart("PATH"), "");
    EXPECT_EQ(NamePart("A=b=c"), "A");
    EXPECT_EQ(ValuePart("A=b=c"), "b=c");
    EXPECT_EQ(ValuePart("A="), "");
    QString text = "one:two:three";
    QString field;
    // PopField takes the text up to the first ':' and drops that colon; with no colon it takes
    // everything and leaves the text empty.
    PopField(text, field);
    EXPECT_EQ(field, "one");
    EXPECT_EQ(text, "two:three");
    text = "last";
    PopField(text, field);
    EXPECT_EQ(field, "last");
    EXPECT_EQ(text, "");
}

TEST(TextHelpers, CharacterTextForms)
{
    const struct {
        QChar c;
        const char *text;
    } table[] = {{QChar(0), "#0"},  {QChar(' '), "#32"}, {QChar('\t'), "#9"},
                 {QChar('A'), "A"}, {QChar(';'), ";"},   {QChar('!'), "!"}};
    // Control characters and the space print as '#' and a decimal code, while other characters
    // print as themselves.
    for (const auto &t : table) {
        EXPECT_EQ(CharToText(t.c), t.text);
        EXPECT_EQ(TextToChar(t.text), t.c) << t.text;
    }
    // TextToChar also reads a single character in quotes, with a doubled quote meaning the quote
    // itself; empty text, "''" or more than one bare character give 0.
    EXPECT_EQ(TextToChar("#59"), QChar(';'));
    EXPECT_EQ(TextToChar(""), QChar(0));
    EXPECT_EQ(TextToChar("'x'"), QChar('x'));
    EXPECT_EQ(TextToChar("''''"), QChar('\''));
    EXPECT_EQ(TextToChar("''"), QChar(0));
    EXPECT_EQ(TextToChar("xy"), QChar(0));
    EXPECT_EQ(ErrorOf([] { TextToChar("#x1"); }), "'x1' is not a valid integer value");
}

TEST(TextHelpers, QuoteAndUnquote)
{
    const struct {
        const char *plain;
        const char *quoted;
    } roundTrip[] = {
        {"abc", R"("abc")"}, {R"(a"b)", R"("a""b")"}, {"", R"("")"}, {R"(")", R"("""")"}};
    // Quote doubles each inner quote and wraps the text in quotes, and Unquote reverses it.
    for (const auto &t : roundTrip) {
        EXPECT_EQ(Quote(t.plain), t.quoted);
        EXPECT_EQ(Unquote(t.quoted), t.plain);
    }
    // Text that does not begin with a quote comes back unchanged; otherwise anything after the
    // closing quote is dropped.
    EXPECT_EQ(Unquote("plain \"x\""), "plain \"x\"");
    EXPECT_EQ(Unquote(R"("ab"cd)"), "ab");
    EXPECT_EQ(Unquote(R"(""cd)"), "cd");     // empty quoted string: what follows
    EXPECT_EQ(Unquote(R"("open)"), "open");  // unclosed: the rest
}

TEST(TextHelpers, IndexOfTextIgnoresAsciiCaseUpToHigh)
{
    const QStringList names{"Closed", "Open", "open"};
    // Only indexes 0 to high are searched, comparing without ASCII case: "open" with high 0 checks
    // only "Closed" and gives -1, while with high 99 the first match, "Open" at 1, wins.
    EXPECT_EQ(IndexOfText("OPEN", names, 2), 1);
    EXPECT_EQ(IndexOfText("closed", names, 0), 0);
    EXPECT_EQ(IndexOfText("open", names, 0), -1);
    EXPECT_EQ(IndexOfText("open", names, 99), 1);
    EXPECT_EQ(IndexOfText("", names, 2), -1);
    // MapText finds names as IndexOfText does but raises where IndexOfText returns -1.
    EXPECT_EQ(MapText("oPeN", names, 2), 1);
    EXPECT_EQ(ErrorOf([&] { MapText("Half", names, 2); }),
              "Mapping error: Half not found in string list");
}

TEST(TextHelpers, ContainsAnyFromStart)
{
    const TCharSet set{u':', u'\\'};
    // The search starts at the given 1-based position: from 3 it finds ':' at 3, and from 4 only
    // 'c' is left.
    EXPECT_TRUE(ContainsAny("ab:c", 1, set));
    EXPECT_TRUE(ContainsAny("ab:c", 3, set));
    EXPECT_FALSE(ContainsAny("ab:c", 4, set));
    EXPECT_FALSE(ContainsAny("abc", 1, set));
    EXPECT_FALSE(ContainsAny("", 1, set));
    // Characters beyond the 8-bit range are never members.
    EXPECT_FALSE(ContainsAny(QString::fromUtf8("a\xF0\x9F\x98\x80"
                                               "b"),
                             1, set));
    // The emoji takes two UTF-16 units, so ':' is at position 3 and a search starting at 2 still
    // reaches it.
    EXPECT_TRUE(ContainsAny(QString::fromUtf8("\xF0\x9F\x98\x80:"), 2, set));
}

}  // namespace
