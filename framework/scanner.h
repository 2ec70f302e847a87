#pragma once

// TScanner: the tokenizer that reads explore-object paths, step by step along a 1-based
// position. The query script's scanner also carries its statement settings (terminator,
// delimiter, comment and bracket pairs), which no step uses.

#include "framework/texthelpers.h"

#include <QChar>
#include <QString>
#include <QStringList>

class TScanner {
public:
    TScanner() = default;

    // Fields, as the owner reads and sets them.
    int Position = 0;            // 1-based index of the current character in Text
    QString Terminator;          // statement script terminator line; empty for none
    QString Text;                // the scanned text; SkipTo may remove escape characters
    QChar EscapeChar;            // makes the next character literal; code 0 for none
    QChar Delimiter;             // statement delimiter; code 0 for none
    bool DoubledQuotes = false;  // inside quotes, a doubled quote stands for one
    QStringList Pairs;           // "opener,closer" lines
    QStringList Openers;
    QStringList Closers;

    // Text := text, Position := 1.
    void SetText(const QString &text);
    // Copies lines into Pairs and rebuilds Openers and Closers, unless unchanged.
    void SetPairs(const QStringList &lines);

    bool InBounds(int offset = 0) const;
    bool CharInSet(int offset, const TCharSet &set) const;
    bool CharIs(int offset, QChar c) const;
    // Advances over the current character when it is in set.
    bool SkipChar(const TCharSet &set);
    // Whether the character before Position is the escape character.
    bool IsEscaped() const;
    void Advance() { ++Position; }
    // The current character (code 0 out of bounds), then advances by step (0 to peek).
    QChar NextChar(int step = 1);
    // Walks forward to a character of set, removing escape characters and taking the escaped
    // characters literally; false when the text ran out.
    bool SkipTo(const TCharSet &set);
    // Reads up to a character of set. Without code 0 in set the end of the text is an error
    // and the stopping character is consumed; with it the stopping character stays.
    QString ReadToken(const TCharSet &set);
    void ReadToken(const TCharSet &set, QString &token) { token = ReadToken(set); }
    // Skips the quoted string that starts at the current character.
    void SkipQuoted();
    // Skips the quoted string and returns what stood between its quotes, as it stands.
    QString ReadQuoted();
    void ReadQuoted(QString &text) { text = ReadQuoted(); }

private:
    QChar At(int offset) const;
};
