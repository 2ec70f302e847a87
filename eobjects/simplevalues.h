#pragma once

// TESimpleValues: the value list the definition text gives a setting ("OPEN MODE:Values" ->
// READ/WRITE, READ ONLY). A closed list accepts only its words (or an empty value); an open one
// only offers them. The lists are cached for the process, one per setting name, "none" included.

#include "framework/propertyeditor.h"

#include <QString>

#include <memory>

class TERoot;

class TESimpleValues : public TEStringValues {
public:
    TESimpleValues() = default;

    // Open lists accept any value.
    bool IsOpen() const { return m_open; }
    void SetOpen(bool open) { m_open = open; }

    // Position of text among the words, ignoring letter case; -1 when absent.
    int IndexOfWord(const QString &text) const;
    // Null, or "%s cannot have a value of %s" with the property's displayed name and value.
    TZaVErrorPtr Check(TEProperty *property) override;
    // A closed list stores its own spelling of a word typed in another letter case ("true" is
    // stored as TRUE); a FALSE/TRUE list takes yes/no and on/off too.
    void SetText(TEProperty *property, int level, const QString &text) override;
    // The list's own spelling of text, as SetText stores it; text itself when it has none.
    QString ListSpelling(const QString &text) const;

private:
    bool m_open = false;
};

using TSimpleValuesFactory = std::unique_ptr<TESimpleValues> (*)();

// The value list of a setting: cached, or read from the definition text ("<setting>:Values",
// plain or numbered), or null when the text has none (cached as none too). create makes the
// list (TESimpleValues when null); owner, when given, keys the cache by its type name and
// reads its own definition sections first. A first item other than "Closed", "Open" or empty
// raises "Mapping error: <item> not found in string list".
TESimpleValues *GetSimpleValues(const QString &settingName, TSimpleValuesFactory create = nullptr,
                                const TERoot *owner = nullptr);
