#include "framework/mdmanager.h"

#include "framework/errors.h"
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

constexpr int MaxNumbered = 256;

std::unique_ptr<TMDManager> g_manager;
std::optional<TDefinitionLocations> g_locations;

const TDefinitionLocations &Locations()
{
    if (!g_locations)
        g_locations = DefaultDefinitionLocations();
    return *g_locations;
}

bool SameText(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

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

TDefinitionLocations DefaultDefinitionLocations()
{
    InitDefinitionResource();
    const QString exe = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    return {QStringLiteral(":/DBXDBI"), QFileInfo(exe).absolutePath() + u'/' +
                                            QString::fromLatin1(TMDManager::DefinitionFileName)};
}

TDefinitionLocations SetDefinitionLocations(const TDefinitionLocations &locations)
{
    TDefinitionLocations previous = Locations();
    g_locations = locations;
    return previous;
}

void TMDManager::Load()
{
    // The embedded text wins whenever it is there; the file beside the program stands in for it.
    const TDefinitionLocations &where = Locations();
    std::optional<QByteArray> bytes;
    if (!where.ResourcePath.isEmpty() && QFile::exists(where.ResourcePath))
        bytes = ReadAll(where.ResourcePath);
    else
        bytes = ReadAll(where.FilePath);
    Clear();
    if (bytes)
        LoadLines(SplitLines(*bytes));
}

void TMDManager::Clear()
{
    m_sections.clear();
}

void TMDManager::LoadLines(const QStringList &lines)
{
    Clear();
    QStringList *current = nullptr;
    for (const QString &line : lines) {
        if (line.isEmpty() || line.startsWith(u';'))
            continue;
        if (line.size() >= 2 && line.startsWith(u'[') && line.endsWith(u']')) {
            m_sections.append({line.mid(1, line.size() - 2), QStringList()});
            current = &m_sections.last().second;
            continue;
        }
        if (current)
            current->append(line);
    }
}

const QStringList *TMDManager::Section(const QString &name) const
{
    for (const auto &section : m_sections)
        if (SameText(section.first, name))
            return &section.second;
    return nullptr;
}

QStringList TMDManager::SectionNames() const
{
    QStringList names;
    for (const auto &section : m_sections)
        names << section.first;
    return names;
}

QString TMDManager::GetValue(const QString &section, const QString &key, const QString &def) const
{
    const QStringList *lines = Section(section);
    if (!lines)
        return def;
    for (const QString &line : *lines)
        if (SameText(NamePart(line), key))
            return line.mid(key.size() + 1);
    return def;
}

void TMDManager::GetNumbered(const QString &section, const QString &key, QStringList &list) const
{
    list.clear();
    for (int i = 1; i <= MaxNumbered; ++i) {
        const QString value = GetValue(section, key + QString::number(i));
        if (value.isEmpty())
            break;
        list << value;
    }
}

QStringList TMDManager::GetNumbered(const QString &section, const QString &key) const
{
    QStringList list;
    GetNumbered(section, key, list);
    return list;
}

QString TMDManager::Qualify(const TDefinitionSections *root, int level, const QString &name)
{
    if (!root)
        return name;
    return root->DefinitionSectionName(level) + u' ' + name;
}

QString TMDManager::GetJoined(const TDefinitionSections *root, const QString &key) const
{
    for (int level = 0; level <= 1; ++level) {
        const QString section = Qualify(root, level, QStringLiteral("Properties"));
        QString result = GetValue(section, key);
        if (result.isEmpty())
            result = GetNumbered(section, key).join(u' ');
        if (!result.isEmpty())
            return result;
    }
    return {};
}

void TMDManager::GetList(const TDefinitionSections *root, const QString &key,
                         QStringList &list) const
{
    const TCharSet comma{u','};
    list.clear();
    for (int level = 0; level <= 1 && list.isEmpty(); ++level) {
        const QString section = Qualify(root, level, QStringLiteral("Properties"));
        const QString value = GetValue(section, key);
        if (!value.isEmpty()) {
            Split(value, comma, list);
            continue;
        }
        for (const QString &part : GetNumbered(section, key))
            list << Split(part, comma);
    }
}

QStringList TMDManager::GetList(const TDefinitionSections *root, const QString &key) const
{
    QStringList list;
    GetList(root, key, list);
    return list;
}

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
    ShowMessage(QString(), problem, TMsgButton::Ok, TMsgIcon::Error);
    throw EAbortOp();
}
