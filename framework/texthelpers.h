#pragma once

// Text and list helpers shared by the whole program: sets of 8-bit character codes, splitting
// at separators and joining, the NAME=VALUE halves of a line, quoting, single characters
// written as "#n", name lookup in a list of texts and list cleanup.

#include <QChar>
#include <QList>
#include <QString>
#include <QStringList>

#include <bitset>
#include <initializer_list>

// A set of 8-bit character codes. Code 0 in a set also accepts the end of the text where a
// scanner step reads up to a member of the set.
class TCharSet {
public:
    constexpr TCharSet() = default;
    TCharSet(std::initializer_list<char16_t> chars);

    // Every code from first to last, inclusive.
    static TCharSet Range(char16_t first, char16_t last);
    // The characters of a text (those above code 255 are ignored).
    static TCharSet Of(const QString &chars);

    bool Contains(QChar c) const { return c.unicode() < 256 && m_bits.test(c.unicode()); }
    bool Contains(char16_t c) const { return c < 256 && m_bits.test(c); }
    bool HasEnd() const { return m_bits.test(0); }

    TCharSet &Add(char16_t c);
    TCharSet &Add(const TCharSet &other);
    TCharSet operator+(const TCharSet &other) const;
    TCharSet operator-(const TCharSet &other) const;
    bool operator==(const TCharSet &other) const = default;

private:
    std::bitset<256> m_bits;
};

// Whether a character of set occurs in text from the 1-based position start on. The second
// half of a two-unit character is never tested; a start on one begins after it.
bool ContainsAny(const QString &text, int start, const TCharSet &set);

// Empties lines, then adds the pieces of text between characters of set. An empty piece
// between two separators counts; a separator at the very end adds nothing.
void Split(const QString &text, const TCharSet &set, QStringList &lines);
QStringList Split(const QString &text, const TCharSet &set);
// The lines joined with separator, none at the end.
QString Join(const QStringList &lines, QChar separator);

// First index from 0 to high whose name equals text ignoring ASCII letter case, or -1.
int IndexOfText(const QString &text, const QStringList &names, int high);
// As IndexOfText, but a missing name raises EZaVError "Mapping error: <text> not found in
// string list".
int MapText(const QString &text, const QStringList &names, int high);
// The message MapText raises for a missing name.
QString NotFoundInListMessage(const QString &text);

// "#0" for code 0, "#<code>" for codes 1 to 32, else the character itself.
QString CharToText(QChar c);
// Reverse of CharToText; also accepts a quoted character ('x'). Empty or unknown forms give
// code 0; a "#" form whose rest is not a number raises EZaVError.
QChar TextToChar(const QString &text);

// text in double quotes with inner double quotes doubled.
QString Quote(const QString &text);
// Whether text is whole Unicode text: no replacement character (U+FFFD, which stands for bytes
// that were not UTF-8 where the text was decoded) and no unpaired surrogate. Names and values
// typed or given on a command line are refused otherwise, so that nothing is stored altered.
bool IsWellFormedText(const QString &text);
// When text begins with a double quote: the quoted string with doubled quotes undone, or, when
// that is empty, whatever follows its closing quote. Otherwise text unchanged.
QString Unquote(const QString &text);

QString BeforeChar(const QString &text, QChar c);
QString AfterChar(const QString &text, QChar c);
inline QString NamePart(const QString &line)
{
    return BeforeChar(line, u'=');
}
inline QString ValuePart(const QString &line)
{
    return AfterChar(line, u'=');
}
// field := text before the first ":", text := text after it.
void PopField(QString &text, QString &field);
