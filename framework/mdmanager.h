#pragma once

// TMDManager: the definition text ("DBXDBI") in memory, answering lookups by section and key:
// value lists of settings, help contexts of alias kinds, the program's descriptive name and the
// version of the text. One process-wide manager, loaded on first use and reloaded by the root's
// refresh.

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <utility>

// A node whose definition entries stand in sections of their own (the metadata-driven roots):
// lookups given such a root read "<section name for the pass> Properties".
class TDefinitionSections {
public:
    virtual ~TDefinitionSections() = default;
    // The definition section name for pass 0 or 1.
    virtual QString DefinitionSectionName(int pass) const = 0;
};

// A section name or key: compared without regard to case (as QString::compare with
// Qt::CaseInsensitive does: texts of different lengths never compare equal) and hashed to
// match.
struct TDefinitionName {
    QString Text;
    bool operator==(const TDefinitionName &other) const
    {
        return Text.size() == other.Text.size() &&
               (Text == other.Text || Text.compare(other.Text, Qt::CaseInsensitive) == 0);
    }
};
size_t qHash(const TDefinitionName &name, size_t seed = 0);

class TMDManager {
public:
    // The file read when the program carries no embedded text.
    static constexpr const char *DefinitionFileName = "ZaV.DbI";
    // The version of the definition text this program expects.
    static constexpr const char *ExpectedVersion = "3.00";

    // Reads the text and replaces the sections; an unreadable text leaves the manager empty.
    void Load();
    // Forgets every section.
    void Clear();
    // Reads sections from text lines, as Load does after reading them.
    void LoadLines(const QStringList &lines);

    // The value of key in section (both without regard to case), or def.
    QString GetValue(const QString &section, const QString &key, const QString &def = {}) const;
    // The values of key1, key2, ... up to key256, ending at the first missing or empty one.
    void GetNumbered(const QString &section, const QString &key, QStringList &list) const;
    QStringList GetNumbered(const QString &section, const QString &key) const;
    // "<root's section for level> <name>" with a root; name alone without.
    static QString Qualify(const TDefinitionSections *root, int level, const QString &name);
    // The value of key in the Properties section of level 0, else 1; else the numbered values
    // joined with single spaces. Empty when neither level has it.
    QString GetJoined(const TDefinitionSections *root, const QString &key) const;
    // The items of key (split at commas) in the Properties section of level 0, else 1; without
    // a plain value the numbered values, each split, in order.
    void GetList(const TDefinitionSections *root, const QString &key, QStringList &list) const;
    QStringList GetList(const TDefinitionSections *root, const QString &key) const;

    // Section names in order (a repeated name appears twice).
    QStringList SectionNames() const;
    // The lines of the first section of that name, or null.
    const QStringList *Section(const QString &name) const;

private:
    // A section's values by their key.
    using TValues = QHash<TDefinitionName, QString>;

    // The values of the first section of that name, or null.
    const TValues *Values(const QString &section) const;
    static QString ValueOf(const TValues *values, const QString &key, const QString &def = {});
    static QStringList NumberedOf(const TValues *values, const QString &key);

    QList<std::pair<QString, QStringList>> m_sections;
    // Built by LoadLines: the index of the first section of each name, and for each section
    // the value of the first line of each key.
    QHash<TDefinitionName, qsizetype> m_sectionIndex;
    QList<TValues> m_values;
};

// The process-wide manager, created and loaded on first use.
TMDManager &GetManager();
// Frees the process-wide manager (unit finalization); the next GetManager loads afresh.
void FreeManager();

// Where the definition text is read from: the embedded resource, else the file. Tests point
// these elsewhere; an empty resource path means "no embedded text".
struct TDefinitionLocations {
    QString ResourcePath;  // ":/DBXDBI"
    QString FilePath;      // "ZaV.DbI" in the directory of the executable
};
TDefinitionLocations DefaultDefinitionLocations();
// Replaces the locations (tests); returns the previous ones.
TDefinitionLocations SetDefinitionLocations(const TDefinitionLocations &locations);

// Start-up check: a missing or mismatched definition text tells the user through the user
// interface and raises EAbortOp, which ends the program.
void CheckDefinitionVersion();
