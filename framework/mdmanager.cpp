/*
 * Holds the definition text as ordered sections of raw lines, plus tables that answer lookups by
 * section and key. Load picks the embedded resource when it exists, else the file beside the
 * executable, splits the bytes into lines and hands them to LoadLines. LoadLines rebuilds the
 * sections, the first-wins section index and the per-section value tables. Every lookup then goes
 * through Values and ValueOf, and the Properties lookups try two levels of a root's sections. The
 * process-wide manager and the read locations are file-level statics: GetManager creates and loads
 * the manager on first call, and SetDefinitionLocations changes where the next Load reads.
 */
#include "framework/mdmanager.h"

#include "framework/errors.h"
#include "framework/explorelist.h"
#include "framework/texthelpers.h"
#include "framework/userinterface.h"

#include <QFile>
#include <QFileInfo>

#include <memory>
#include <optional>

// Outside any namespace, as the resource initialiser requires: the resource lives in a static
// library, so nothing would pull it into the program without this reference.
static void InitDefinitionResource()
{
    Q_INIT_RESOURCE(framework);
}

namespace {

// Upper bound for numbered keys: NumberedOf tries key1 through key256 and may stop earlier.
constexpr int MaxNumbered = 256;

std::unique_ptr<TMDManager> g_manager;
// Empty until first read or set; Locations fills it with the defaults lazily, so the resource
// initialiser runs only when locations are first needed.
std::optional<TDefinitionLocations> g_locations;

const TDefinitionLocations &Locations()
{
    if (!g_locations)
        g_locations = DefaultDefinitionLocations();
    return *g_locations;
}

// CRLF is replaced before lone CR, so "a\r\nb\rc\n" gives "a", "b", "c"; the other order would
// turn each CRLF into two breaks and an extra empty line. Only one trailing empty entry is
// dropped; empty lines elsewhere stay, and LoadLines skips them.
QStringList SplitLines(const QByteArray &bytes)
{
    QString text = QString::fromUtf8(bytes);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    QStringList lines = text.split(u'\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();  // the line break at the end closes the last line
    return lines;
}

// Null for an empty path or a file that cannot be opened; an opened empty file yields an empty
// array, which loads no sections.
std::optional<QByteArray> ReadAll(const QString &path)
{
    if (path.isEmpty())
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

}  // namespace

// Names that operator== treats as equal regardless of case must hash alike, or QHash lookups with
// a differently cased name would miss; the seed is mixed in by XOR.
size_t qHash(const TDefinitionName &name, size_t seed)
{
    return TExploreList::FoldedKey(name.Text) ^ seed;
}

TDefinitionLocations DefaultDefinitionLocations()
{
    InitDefinitionResource();
    // The executable's directory is taken from /proc/self/exe, and DefinitionFileName is joined to
    // it.
    const QString exe = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    return {QStringLiteral(":/DBXDBI"), QFileInfo(exe).absolutePath() + u'/' +
                                            QString::fromLatin1(TMDManager::DefinitionFileName)};
}

TDefinitionLocations SetDefinitionLocations(const TDefinitionLocations &locations)
{
    // Read through Locations so that the defaults are filled in and returned even when nothing was
    // set before.
    TDefinitionLocations previous = Locations();
    g_locations = locations;
    return previous;
}

void TMDManager::Load()
{
    // The embedded text wins whenever it is there; the file beside the program stands in for it.
    const TDefinitionLocations &where = Locations();
    std::optional<QByteArray> bytes;
    // Only existence decides: a resource that exists but cannot be read does not fall back to the
    // file.
    if (!where.ResourcePath.isEmpty() && QFile::exists(where.ResourcePath))
        bytes = ReadAll(where.ResourcePath);
    else
        bytes = ReadAll(where.FilePath);
    // Runs even when reading failed, so a failed reload leaves the manager empty instead of
    // keeping the old text.
    Clear();
    if (bytes)
        LoadLines(SplitLines(*bytes));
}

void TMDManager::Clear()
{
    m_sections.clear();
    m_sectionIndex.clear();
    m_values.clear();
}

void TMDManager::LoadLines(const QStringList &lines)
{
    Clear();
    // Null until the first header, so lines before any [section] are dropped.
    QStringList *current = nullptr;
    for (const QString &line : lines) {
        if (line.isEmpty() || line.startsWith(u';'))
            continue;
        // "[Version]" gives the section "Version"; "[]" gives a section with an empty name.
        if (line.size() >= 2 && line.startsWith(u'[') && line.endsWith(u']')) {
            m_sections.append({line.mid(1, line.size() - 2), QStringList()});
            // Points into the last element of m_sections; the list grows only at a header line,
            // which resets this pointer, so it never dangles while lines are appended.
            current = &m_sections.last().second;
            continue;
        }
        if (current)
            current->append(line);
    }
    // The lookups answer from tables built once: the first section of a name wins, and within
    // a section the first line of a key.
    m_values.reserve(m_sections.size());
    for (qsizetype i = 0; i < m_sections.size(); ++i) {
        const TDefinitionName section{m_sections.at(i).first};
        if (!m_sectionIndex.contains(section))
            m_sectionIndex.insert(section, i);
        // One value table per section, duplicates included, so index i means the same section in
        // m_values and m_sections, and m_sectionIndex works for both.
        TValues &values = m_values.emplace_back();
        for (const QString &line : m_sections.at(i).second) {
            // The value is the rest of the line after the key and one separating character; a
            // later line with the same key in the same section is ignored.
            const TDefinitionName key{NamePart(line)};
            if (!values.contains(key))
                values.insert(key, line.mid(key.Text.size() + 1));
        }
    }
}

const QStringList *TMDManager::Section(const QString &name) const
{
    const auto found = m_sectionIndex.constFind(TDefinitionName{name});
    // The pointer stays valid until the next Clear, Load or LoadLines.
    return found == m_sectionIndex.cend() ? nullptr : &m_sections.at(*found).second;
}

QStringList TMDManager::SectionNames() const
{
    QStringList names;
    for (const auto &section : m_sections)
        names << section.first;
    return names;
}

const TMDManager::TValues *TMDManager::Values(const QString &section) const
{
    const auto found = m_sectionIndex.constFind(TDefinitionName{section});
    return found == m_sectionIndex.cend() ? nullptr : &m_values.at(*found);
}

QString TMDManager::ValueOf(const TValues *values, const QString &key, const QString &def)
{
    // def comes back only for a missing section or key; a key present with an empty value returns
    // empty, not def.
    if (!values)
        return def;
    const auto found = values->constFind(TDefinitionName{key});
    return found == values->cend() ? def : *found;
}

// With Item1=a, Item2=b, Item4=c the result is {a, b}: the gap at 3 ends the list, and so does an
// empty value.
QStringList TMDManager::NumberedOf(const TValues *values, const QString &key)
{
    QStringList list;
    for (int i = 1; i <= MaxNumbered; ++i) {
        const QString value = ValueOf(values, key + QString::number(i));
        if (value.isEmpty())
            break;
        list << value;
    }
    return list;
}

QString TMDManager::GetValue(const QString &section, const QString &key, const QString &def) const
{
    return ValueOf(Values(section), key, def);
}

void TMDManager::GetNumbered(const QString &section, const QString &key, QStringList &list) const
{
    list = NumberedOf(Values(section), key);
}

QStringList TMDManager::GetNumbered(const QString &section, const QString &key) const
{
    return NumberedOf(Values(section), key);
}

// A root naming its level-0 section "X" gives "X Properties"; without a root every level gives
// plain "Properties".
QString TMDManager::Qualify(const TDefinitionSections *root, int level, const QString &name)
{
    if (!root)
        return name;
    return root->DefinitionSectionName(level) + u' ' + name;
}

QString TMDManager::GetJoined(const TDefinitionSections *root, const QString &key) const
{
    // With no root, or a root naming the same section at both levels, Values returns the same
    // pointer twice, and level 1 is skipped; two missing sections (both null) also stop it.
    const TValues *tried = nullptr;
    for (int level = 0; level <= 1; ++level) {
        const TValues *values = Values(Qualify(root, level, QStringLiteral("Properties")));
        if (level > 0 && values == tried)
            break;  // the same section answers the same
        tried = values;
        QString result = ValueOf(values, key);
        // A plain key value beats the numbered ones; the numbered values are used only when the
        // plain value is empty.
        if (result.isEmpty())
            result = NumberedOf(values, key).join(u' ');
        if (!result.isEmpty())
            return result;
    }
    return {};
}

void TMDManager::GetList(const TDefinitionSections *root, const QString &key,
                         QStringList &list) const
{
    const TCharSet comma{u','};
    const TValues *tried = nullptr;
    list.clear();
    // Level 1 is tried only while level 0 has produced no items; continue ends the loop through
    // this condition once the split filled the list.
    for (int level = 0; level <= 1 && list.isEmpty(); ++level) {
        const TValues *values = Values(Qualify(root, level, QStringLiteral("Properties")));
        if (level > 0 && values == tried)
            break;  // the same section answers the same
        tried = values;
        const QString value = ValueOf(values, key);
        if (!value.isEmpty()) {
            Split(value, comma, list);
            continue;
        }
        for (const QString &part : NumberedOf(values, key))
            list << Split(part, comma);
    }
}

QStringList TMDManager::GetList(const TDefinitionSections *root, const QString &key) const
{
    QStringList list;
    GetList(root, key, list);
    return list;
}

// After FreeManager the next call builds a fresh manager and reads the text again.
TMDManager &GetManager()
{
    if (!g_manager) {
        g_manager = std::make_unique<TMDManager>();
        g_manager->Load();
    }
    return *g_manager;
}

void FreeManager()
{
    g_manager.reset();
}

void CheckDefinitionVersion()
{
    const QString fileName = QString::fromLatin1(TMDManager::DefinitionFileName);
    const QString expected = QString::fromLatin1(TMDManager::ExpectedVersion);
    // A missing text and a missing Version/ZaVVersion entry both give an empty value and are
    // reported alike as not found.
    const QString version =
        GetManager().GetValue(QStringLiteral("Version"), QStringLiteral("ZaVVersion"));
    QString problem;
    if (version.isEmpty())
        problem = FormatZaV(
            QStringLiteral("%s was not found or identified.  It is needed to explore databases"),
            {fileName});
    else if (version != expected)
        problem = FormatZaV(QStringLiteral("%s version mismatch: expecting %s, found %s"),
                            {fileName, expected, version});
    if (problem.isEmpty())
        return;
    // The user sees the message before EAbortOp propagates to the caller.
    ShowMessage(QString(), problem, TMsgButton::Ok, TMsgIcon::Error);
    throw EAbortOp();
}
