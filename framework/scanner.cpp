/*
 * Carries out the scanner steps over Text, using the 1-based Position. The peeks At, CharIs and
 * CharInSet are bounds-checked and give code 0 or false outside the text, so a step can look
 * before or after Position without its own check. SkipTo, which ReadToken relies on, deletes
 * escape characters from Text as it walks, so Text itself changes during a scan. SkipQuoted and
 * ReadQuoted decide where a quote closes from DoubledQuotes and EscapeChar. SetPairs keeps Openers
 * and Closers parallel to Pairs.
 */
#include "framework/scanner.h"

#include "framework/errors.h"

void TScanner::SetText(const QString &text)
{
    Text = text;
    Position = 1;
}

void TScanner::SetPairs(const QStringList &lines)
{
    // Setting the same lines again leaves Openers and Closers as they are, with no rebuild.
    if (lines == Pairs)
        return;
    Pairs = lines;
    Openers.clear();
    Closers.clear();
    // Openers[i] and Closers[i] both come from Pairs[i]. "(,)" gives "(" and ")"; a line with no
    // comma gives the whole line as opener and an empty closer.
    for (const QString &line : Pairs) {
        Openers.append(BeforeChar(line, u','));
        Closers.append(AfterChar(line, u','));
    }
}

bool TScanner::InBounds(int offset) const
{
    // The sum is taken in qint64 so a large offset cannot overflow int. The valid positions are 1
    // to Text.size().
    const qint64 p = qint64(Position) + offset;
    return p >= 1 && p <= Text.size();
}

QChar TScanner::At(int offset) const
{
    // Position + offset - 1 is the 0-based index. Outside the text the result is code 0.
    return InBounds(offset) ? Text[Position + offset - 1] : QChar(0);
}

bool TScanner::CharInSet(int offset, const TCharSet &set) const
{
    return InBounds(offset) && set.Contains(At(offset));
}

bool TScanner::CharIs(int offset, QChar c) const
{
    return InBounds(offset) && At(offset) == c;
}

bool TScanner::SkipChar(const TCharSet &set)
{
    if (!CharInSet(0, set))
        return false;
    Advance();
    return true;
}

bool TScanner::IsEscaped() const
{
    return !EscapeChar.isNull() && CharIs(-1, EscapeChar);
}

QChar TScanner::NextChar(int step)
{
    const QChar c = At(0);
    Position += step;
    return c;
}

bool TScanner::SkipTo(const TCharSet &set)
{
    // A character produced by an escape is literal, even when it is the escape character
    // itself, so it must not escape the character after it.
    bool previousLiteral = false;
    while (InBounds(0)) {
        // Trace with Text "a\,b", escape '\', set {','}: 'a' and '\' are passed, and at ',' the
        // '\' before it is removed. Text becomes "a,b" with Position 3 on 'b', so the ',' is never
        // tested against the set.
        if (!previousLiteral && IsEscaped()) {
            Text.remove(Position - 2, 1);  // the escape character before Position
            previousLiteral = true;        // Position now stands after the escaped character
            continue;
        }
        previousLiteral = false;
        if (set.Contains(At(0)))
            return true;
        Advance();
    }
    return false;
}

QString TScanner::ReadToken(const TCharSet &set)
{
    const int start = Position;
    const bool found = SkipTo(set);
    if (!found && !set.HasEnd())
        throw EZaVError::WithDetail(QString::fromLatin1(ZaVText::MappingError),
                                    QStringLiteral("Token not found: ") + Text);
    // The token runs from start up to, but not including, the stopping character. Text "ab.c" with
    // set {'.'} gives "ab", and Position ends at 4, past the '.'.
    const QString token = Text.mid(start - 1, Position - start);
    if (found && !set.HasEnd())
        Advance();
    return token;
}

void TScanner::SkipQuoted()
{
    const int start = Position;
    // At the end of the text q is code 0, so the loop does not run and nothing is raised; Position
    // still moves by one.
    QChar q = At(0);
    Advance();
    while (InBounds(0) && !q.isNull()) {
        if (At(0) == q && !IsEscaped()) {
            // A doubled quote is passed as a pair and the string goes on. A quote right after the
            // escape character never closes it.
            if (DoubledQuotes && CharIs(1, q))
                Advance();
            else
                q = QChar(0);
        }
        Advance();
    }
    if (!q.isNull())
        throw EZaVError::Fmt(QStringLiteral("A closing %s is missing after character %d"),
                             {QString(q), QString::number(start)});
}

QString TScanner::ReadQuoted()
{
    const int start = Position;
    SkipQuoted();
    // Between the opening quote at start and the closing quote just before Position.
    return Text.mid(start, Position - start - 2);
}
