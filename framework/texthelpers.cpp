/*
 * Implements TCharSet as a 256-bit mask: codes above 255 are dropped on adding and never
 * contained. Also implements the text helpers: splitting, ASCII case-insensitive list lookup, the
 * "#n" character forms, and quoting and unquoting. ExtractQuoted serves both TextToChar and
 * Unquote. MapText and a bad "#n" form raise EZaVError; the other helpers return an empty text,
 * code 0 or -1.
 */
#include "framework/texthelpers.h"

#include "framework/errors.h"

TCharSet::TCharSet(std::initializer_list<char16_t> chars)
{
    for (char16_t c : chars)
        Add(c);
}

TCharSet TCharSet::Range(char16_t first, char16_t last)
{
    TCharSet set;
    // An unsigned counter with the 256 cap means a last of 0xFFFF cannot wrap the loop.
    // Range('a','z') sets 26 bits; a first greater than last gives an empty set.
    for (unsigned c = first; c <= last && c < 256; ++c)
        set.m_bits.set(c);
    return set;
}

TCharSet TCharSet::Of(const QString &chars)
{
    TCharSet set;
    for (QChar c : chars)
        set.Add(c.unicode());
    return set;
}

TCharSet &TCharSet::Add(char16_t c)
{
    if (c < 256)
        m_bits.set(c);
    return *this;
}

TCharSet &TCharSet::Add(const TCharSet &other)
{
    m_bits |= other.m_bits;
    return *this;
}

TCharSet TCharSet::operator+(const TCharSet &other) const
{
    TCharSet set = *this;
    return set.Add(other);
}

TCharSet TCharSet::operator-(const TCharSet &other) const
{
    TCharSet set = *this;
    // Clears the bits of other. Range('a','z') - {'x'} holds 25 codes.
    set.m_bits &= ~other.m_bits;
    return set;
}

bool ContainsAny(const QString &text, int start, const TCharSet &set)
{
    // Turns the 1-based start into a 0-based index, treating 0 or less as 1. If start falls on the
    // low half of a pair it moves past it: with "a" plus a pair and start 3, i goes from 2 to 3.
    int i = std::max(start, 1) - 1;
    if (i > 0 && i < text.size() && text[i].isLowSurrogate() && text[i - 1].isHighSurrogate())
        ++i;
    for (; i < text.size(); ++i) {
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            ++i;  // a two-unit character is never in an 8-bit set
            continue;
        }
        if (set.Contains(text[i]))
            return true;
    }
    return false;
}

// "a,,b," split at ',' gives "a", "" and "b"; an empty text gives an empty list.
void Split(const QString &text, const TCharSet &set, QStringList &lines)
{
    lines.clear();
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (set.Contains(text[i])) {
            lines.append(text.mid(start, i - start));
            start = i + 1;
        }
    }
    if (start < text.size())
        lines.append(text.mid(start));
}

QStringList Split(const QString &text, const TCharSet &set)
{
    QStringList lines;
    Split(text, set, lines);
    return lines;
}

QString Join(const QStringList &lines, QChar separator)
{
    return lines.join(separator);
}

namespace {

bool SameTextAscii(const QString &a, const QString &b)
{
    // Only a to z are folded to upper case. Other letters must match exactly, so "é" and "É"
    // differ.
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        char16_t x = a[i].unicode();
        char16_t y = b[i].unicode();
        if (x >= u'a' && x <= u'z')
            x -= 32;
        if (y >= u'a' && y <= u'z')
            y -= 32;
        if (x != y)
            return false;
    }
    return true;
}

// The string quoted by q at the start of text, doubled quotes undone; an unclosed string runs
// to the end. after receives the index just past the closing quote.
QString ExtractQuoted(const QString &text, QChar q, qsizetype *after)
{
    QString result;
    // Index 0 is taken to be the opening quote. "'it''s'x" gives "it's" with after 7, the index of
    // 'x'.
    qsizetype i = 1;
    while (i < text.size()) {
        if (text[i] == q) {
            if (i + 1 < text.size() && text[i + 1] == q) {
                result += q;
                i += 2;
                continue;
            }
            ++i;
            break;
        }
        result += text[i++];
    }
    if (after)
        *after = i;
    return result;
}

}  // namespace

int IndexOfText(const QString &text, const QStringList &names, int high)
{
    // A high beyond the list is clamped to the last index. A negative high, or an empty list,
    // gives -1.
    const int last = std::min<qsizetype>(high, names.size() - 1);
    for (int i = 0; i <= last; ++i)
        if (SameTextAscii(text, names[i]))
            return i;
    return -1;
}

QString NotFoundInListMessage(const QString &text)
{
    // Built through EZaVError so the message has the same mapping-error prefix that ReadToken
    // raises; only the message text is kept.
    return EZaVError::WithDetail(QString::fromLatin1(ZaVText::MappingError),
                                 text + QStringLiteral(" not found in string list"))
        .Message();
}

int MapText(const QString &text, const QStringList &names, int high)
{
    const int i = IndexOfText(text, names, high);
    if (i < 0)
        throw EZaVError(NotFoundInListMessage(text));
    return i;
}

QString CharToText(QChar c)
{
    // The space is included, so it becomes "#32".
    if (c.unicode() <= 32)
        return QStringLiteral("#%1").arg(c.unicode());
    return QString(c);
}

QChar TextToChar(const QString &text)
{
    if (text.isEmpty())
        return QChar(0);
    if (text.size() == 1)
        return text[0];
    // "#65" gives 'A'. "#70000" or "#x" raises. A text of two or more characters that starts with
    // neither '#' nor a quote gives code 0.
    if (text[0] == u'#') {
        bool ok = false;
        const uint code = text.mid(1).toUInt(&ok, 10);
        if (!ok || code > 0xFFFF)
            throw EZaVError(QStringLiteral("'%1' is not a valid integer value").arg(text.mid(1)));
        return QChar(char16_t(code));
    }
    if (text[0] == u'\'') {
        const QString quoted = ExtractQuoted(text, u'\'', nullptr);
        // "'ab'" gives 'a'; "''" gives code 0.
        return quoted.isEmpty() ? QChar(0) : quoted[0];
    }
    return QChar(0);
}

QString Quote(const QString &text)
{
    QString inner = text;
    // say "hi" becomes "say ""hi""" in outer quotes.
    inner.replace(u'"', QStringLiteral("\"\""));
    return u'"' + inner + u'"';
}

bool IsWellFormedText(const QString &text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QChar::ReplacementCharacter)
            return false;
        // A high surrogate followed by a low one is a single character and is passed over
        // together. Any other surrogate, such as a high half at the very end, fails.
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            ++i;
            continue;
        }
        if (c.isSurrogate())
            return false;
    }
    return true;
}

QString Unquote(const QString &text)
{
    if (!text.startsWith(u'"'))
        return text;
    qsizetype after = 0;
    const QString result = ExtractQuoted(text, u'"', &after);
    // "\"\"abc" has an empty quoted part and gives "abc". "\"a\"b" gives "a" and drops the rest.
    return result.isEmpty() ? text.mid(after) : result;
}

QString BeforeChar(const QString &text, QChar c)
{
    const qsizetype i = text.indexOf(c);
    return i < 0 ? text : text.left(i);
}

QString AfterChar(const QString &text, QChar c)
{
    const qsizetype i = text.indexOf(c);
    return i < 0 ? QString() : text.mid(i + 1);
}

void PopField(QString &text, QString &field)
{
    // "a:b:c" gives field "a" and text "b:c". A text with no colon gives the whole text as field
    // and leaves text empty.
    const QString rest = AfterChar(text, u':');
    field = BeforeChar(text, u':');
    text = rest;
}
