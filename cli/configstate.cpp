/*
 * Captures the persistent configuration as a TConfigState (System leaf sections, native and
 * ODBC-bridge drivers, persistent aliases), writes it as a bracketed NAME=VALUE text or as JSON,
 * and reads either form back. CaptureState walks the tree under an optional root; StateText and
 * StateJson write it; ParseState picks the JSON or text reader, and both reject any fault with the
 * source and line or object index before anything changes. RunImport checks and orders the
 * objects, then TImport updates existing nodes or creates aliases and ODBC-bridge drivers,
 * optionally prunes what the document does not name, and commits the save batch unless --check is
 * given. VerifyReport then reads the changed objects back through a fresh root and trims the
 * report to what the file really holds. RunDiff compares two files by exporting each in a child
 * run of this executable.
 */
#include "cli/configstate.h"

#include "cli/cliui.h"

#include "config/cfgfiles.h"
#include "config/drivers.h"
#include "config/newodbcdriver.h"
#include "databases/admincontext.h"
#include "databases/databases.h"
#include "databases/db.h"
#include "databases/nodehelpers.h"

#include "framework/errors.h"
#include "framework/explorelist.h"
#include "framework/property.h"
#include "framework/texthelpers.h"
#include "shell/session.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QSet>
#include <QStringDecoder>

#include <algorithm>
#include <cstdio>

namespace {

// Branch roots that the captured state covers; paths are matched against them without case,
// through Key or a case-insensitive startsWith.
const QString kDatabases = QStringLiteral("Databases");
const QString kSystem = QStringLiteral("Configuration/System");
const QString kNative = QStringLiteral("Configuration/Drivers/Native");
const QString kOdbc = QStringLiteral("Configuration/Drivers/ODBC");
// Display name of the ODBC-bridge driver's setting that ObjectState moves into Driver; it is
// compared without case.
const QString kOdbcDriverSetting = QStringLiteral("ODBC DRIVER");

// Paths and names are compared as the engine compares names: without regard to case. ASCII
// paths, nearly all of them, are folded without the Unicode tables.
QString Key(const QString &path)
{
    // A single non-ASCII character sends the whole path through full Unicode folding; a pure ASCII
    // path such as "Databases/DB" takes the loop below and becomes "databases/db".
    if (!std::all_of(path.cbegin(), path.cend(), [](QChar c) { return c.unicode() < 0x80; }))
        return path.toCaseFolded();
    QString key = path;
    // Only A to Z are shifted, by the fixed distance to a to z; digits, punctuation and lower case
    // stay as they are.
    for (QChar &c : key) {
        if (c >= u'A' && c <= u'Z')
            c = QChar(char16_t(c.unicode() + (u'a' - u'A')));
    }
    return key;
}

bool Within(const QString &path, const QString &root)
{
    // An empty root stands for the whole tree, so every path lies within it.
    if (root.isEmpty())
        return true;
    const QString key = Key(path);
    const QString rootKey = Key(root);
    // A prefix counts only at a step boundary: with root "Databases/A", both "databases/a" and
    // "Databases/A/x" are within it, but "Databases/AB" is not.
    return key.startsWith(rootKey) &&
           (key.size() == rootKey.size() || key.at(rootKey.size()) == u'/');
}

// Whether a branch of the tree can hold objects under root (or root objects under it).
bool Overlaps(const QString &branch, const QString &root)
{
    // For example, branch "Configuration/Drivers/ODBC" overlaps root "Configuration" (the root
    // lies above it), and branch "Configuration/System" overlaps root "Configuration/System/X"
    // (the root lies below it); "Databases" and "Configuration" do not overlap.
    return Within(branch, root) || Within(root, branch);
}

// Copies the node's child list, item by item, into a QList that callers can range over.
QList<TExploreObject *> ChildrenOf(TExploreObject *node)
{
    QList<TExploreObject *> children;
    TExploreList *list = node->Children();
    for (int i = 0; i < list->Count(); ++i)
        children.append(list->Item(i));
    return children;
}

// The object's settings as the inspector offers them for editing; the ODBC-bridge driver's
// ODBC driver goes to Driver instead.
TObjectState ObjectState(TExploreObject *node, const QString &driver)
{
    // Driver starts as the caller's value and is replaced only when the node is an ODBC-bridge
    // driver that shows an ODBC DRIVER setting.
    TObjectState object{DisplayPath(node), driver, {}};
    // Read-only properties are left out, so the state holds only settings that an import can write
    // back. Every value is taken as the text GetText(1) gives.
    for (TEProperty *property : ShownProperties(node)) {
        const QString name = property->GetDisplayName();
        if (name.compare(kOdbcDriverSetting, Qt::CaseInsensitive) == 0 &&
            node->InheritsFrom(ClassOf<TODBCDriver>())) {
            object.Driver = property->GetText(1);
            // The ODBC DRIVER value lives in Driver only; skipping it here keeps it out of
            // Settings, where an import would otherwise set it a second time.
            continue;
        }
        if (!IsReadOnly(node, property))
            object.Settings.append({name, property->GetText(1)});
    }
    // A driver lists its INIT settings in stored order; the document lists them by name, so
    // that a setting added elsewhere than the file exported had it reads back the same.
    if (node->InheritsFrom(ClassOf<TDriver>()))
        std::stable_sort(object.Settings.begin(), object.Settings.end(),
                         [](const auto &a, const auto &b) { return Key(a.first) < Key(b.first); });
    return object;
}

// Descends the System branch to its leaves, and only the leaves become objects. A root deep under
// System keeps the walk off the unrelated sections.
void CollectSystem(TExploreObject *node, const QString &root, TConfigState &state)
{
    const QList<TExploreObject *> children = ChildrenOf(node);
    // A node without children is a section whose settings are captured, provided it lies under
    // root.
    if (children.isEmpty()) {
        if (Within(DisplayPath(node), root))
            state.Objects.append(ObjectState(node, {}));
        return;
    }
    for (TExploreObject *child : children) {
        // The test is Overlaps rather than Within: a child that lies above root must still be
        // entered to reach it.
        if (Overlaps(DisplayPath(child), root))
            CollectSystem(child, root, state);
    }
}

// A linear search that ignores case, in which the first match wins. Absence gives a null QString,
// and found tells an absent setting apart from one whose value is empty.
QString SettingValue(const TAssignments &settings, const QString &name, bool *found = nullptr)
{
    for (const auto &[setting, value] : settings) {
        if (setting.compare(name, Qt::CaseInsensitive) == 0) {
            if (found)
                *found = true;
            return value;
        }
    }
    if (found)
        *found = false;
    return QString();
}

// ---- the text form

QString ReadUtf8(const QByteArray &bytes, const QString &source)
{
    // Each line is read on its own, so a byte order mark is dropped at the start of any line.
    // Without one past the first byte the text reads as a whole; line by line only tells
    // where it fails.
    if (bytes.indexOf("\xEF\xBB\xBF", 1) < 0) {
        // The whole buffer is decoded first. Only when that fails is it decoded again line by
        // line, and only to name the line at fault.
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        QString text = decoder(bytes);
        if (!decoder.hasError())
            return text;
    }
    QString text;
    int line = 1;
    // Splitting on '\n' keeps a trailing '\r', which ParseText removes later. The lines are joined
    // again with '\n', so the text matches the bytes apart from the dropped marks.
    for (const QByteArray &row : bytes.split('\n')) {
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString decoded = decoder(row);
        // The file is decoded before any edit is made, which is why the message can say that
        // nothing changed.
        if (decoder.hasError())
            throw EZaVError(
                QStringLiteral("%1 line %2: the text is not UTF-8; nothing was changed.")
                    .arg(source)
                    .arg(line));
        // A '\n' goes between the lines but not after the last one, so a buffer ending in '\n'
        // still ends in a single '\n'.
        if (line > 1)
            text += u'\n';
        text += decoded;
        ++line;
    }
    return text;
}

// A setting name or driver as the text form writes it: in double quotes (a quote in it
// doubled) when it would not read back as itself bare: empty, starting with a character a line
// gives a meaning to ("@", "#", ";", "[", a quote) or with a blank at either end.
QString TextWord(const QString &word)
{
    // Only the first character is checked against the marks, so "a\"b" stays bare while "@root" is
    // quoted. A setting named @root therefore reads back as a setting rather than as the
    // directive.
    const bool bare = !word.isEmpty() && !word.front().isSpace() && !word.back().isSpace() &&
                      !QStringLiteral("@#;[\"").contains(word.front());
    return bare ? word : Quote(word);
}

// The word TextWord wrote: a bare one without its surrounding blanks, a quoted one as quoted.
QString ReadTextWord(const QString &text)
{
    // The word is trimmed first, then unquoted only when it has at least two characters with a
    // quote at both ends: "\"a\"\"b\"" gives a"b. A lone quote is returned as it is.
    const QString word = text.trimmed();
    if (word.size() >= 2 && word.startsWith(u'"') && word.endsWith(u'"'))
        return word.mid(1, word.size() - 2).replace(QStringLiteral("\"\""), QStringLiteral("\""));
    return word;
}

TConfigState ParseText(const QString &text, const QString &source)
{
    TConfigState state;
    // Every physical line is counted, blank lines and comments included, so a fault names the line
    // as it stands in the file.
    int number = 0;
    // fail always throws, so none of the steps after a call to it runs for the bad line.
    const auto fail = [&](const QString &why) {
        throw EZaVError(QStringLiteral("%1 line %2: %3").arg(source).arg(number).arg(why));
    };
    for (QString line : text.split(u'\n')) {
        ++number;
        // Removes the '\r' of a CRLF line end, so Windows-style files read the same as Unix ones.
        if (line.endsWith(u'\r'))
            line.chop(1);
        const QString trimmed = line.trimmed();
        // A comment mark counts only at the start of a line after blanks; a '#' or ';' later in a
        // value stays part of the value.
        if (trimmed.isEmpty() || trimmed.startsWith(u'#') || trimmed.startsWith(u';'))
            continue;
        if (trimmed.startsWith(u'[')) {
            // A header needs the closing bracket and at least one character inside it, so "[]" and
            // "[x" are both refused.
            if (!trimmed.endsWith(u']') || trimmed.size() < 3)
                fail(QStringLiteral("%1 is no [PATH] line.").arg(Excerpt(trimmed)));
            // The path is what lies between the brackets, blanks included, since only the whole
            // line was trimmed.
            const QString path = trimmed.mid(1, trimmed.size() - 2);
            if (const QString why = TextFault(path, false); !why.isEmpty())
                fail(QStringLiteral("the path %1 holds %2.").arg(Excerpt(path), why));
            // Each header opens a new object, and the settings that follow fill it until the next
            // header.
            state.Objects.append({path, {}, {}});
            continue;
        }
        // Any line that is neither blank, a comment nor a header must be a setting.
        if (!line.contains(u'='))
            fail(QStringLiteral("%1 is no NAME=VALUE setting.").arg(Excerpt(line)));
        const QString written = NamePart(line).trimmed();
        const QString name = ReadTextWord(written);
        // The value is taken exactly as ValuePart gives it; only @root's value is trimmed below.
        const QString value = ValuePart(line);
        const bool directive = written.startsWith(u'@');  // a quoted "@..." is a setting
        if (directive && name == QLatin1String("@root")) {
            // @root belongs to the document as a whole, so it is accepted only before the first
            // header.
            if (!state.Objects.isEmpty())
                fail(QStringLiteral("@root comes before the first [PATH]."));
            state.Root = value.trimmed();
            if (const QString why = TextFault(state.Root, false); !why.isEmpty())
                fail(QStringLiteral("@root %1 holds %2.").arg(Excerpt(state.Root), why));
            continue;
        }
        // A setting needs an object to belong to.
        if (state.Objects.isEmpty())
            fail(QStringLiteral("a setting before the first [PATH]."));
        TObjectState &object = state.Objects.last();
        if (directive && name == QLatin1String("@driver")) {
            // @driver applies to the object most recently opened; its value is unquoted like a
            // setting name.
            object.Driver = ReadTextWord(value);
            if (const QString why = TextFault(object.Driver, false); !why.isEmpty())
                fail(QStringLiteral("@driver %1 holds %2.").arg(Excerpt(object.Driver), why));
            continue;
        }
        // Any other bare '@' name is refused. A quoted "@x" reaches this point as an ordinary
        // setting.
        if (directive)
            fail(QStringLiteral("%1 is unknown; @root and @driver are known.").arg(Excerpt(name)));
        if (const QString why = SettingFault(name, value); !why.isEmpty())
            fail(why + u'.');
        // Duplicates are found without case: "Path" followed by "PATH" in one section fails.
        bool twice = false;
        SettingValue(object.Settings, name, &twice);
        if (twice)
            fail(QStringLiteral("%1 is given twice for %2.")
                     .arg(Excerpt(name), Excerpt(object.Path)));
        object.Settings.append({name, value});
    }
    return state;
}

TConfigState ParseJson(const QByteArray &bytes, const QString &source)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    // Anything whose top level is not a JSON object is refused, with the parser's message and byte
    // offset.
    if (error.error != QJsonParseError::NoError || !document.isObject())
        throw EZaVError(QStringLiteral("%1: not a configuration document: %2 (at byte %3).")
                            .arg(source, error.errorString())
                            .arg(error.offset));
    const QJsonObject root = document.object();
    const auto fail = [&source](const QString &why) {
        throw EZaVError(QStringLiteral("%1: %2").arg(source, why));
    };
    TConfigState state;
    // "root" is optional; when given it must be a string and pass TextFault.
    if (root.contains(QStringLiteral("root"))) {
        if (!root.value(QStringLiteral("root")).isString())
            fail(QStringLiteral("\"root\" is a path (a string)."));
        state.Root = root.value(QStringLiteral("root")).toString();
        if (const QString why = TextFault(state.Root, false); !why.isEmpty())
            fail(QStringLiteral("\"root\" %1 holds %2.").arg(Excerpt(state.Root), why));
    }
    // "objects" is required, even when it is an empty array.
    if (!root.value(QStringLiteral("objects")).isArray())
        fail(QStringLiteral("\"objects\" is missing or not an array."));
    const QJsonArray objects = root.value(QStringLiteral("objects")).toArray();
    state.Objects.reserve(objects.size());
    int index = 0;
    for (const QJsonValue &value : objects) {
        // An item that is not an object reads as an empty object, so it fails at the "path" check.
        const QJsonObject item = value.toObject();
        const QJsonValue path = item.value(QStringLiteral("path"));
        if (!path.isString())
            fail(QStringLiteral("object %1 has no \"path\".").arg(index));
        // Where a fault is: the object's index and its path, written only for a fault.
        const auto where = [&path, index] {
            return QStringLiteral("object %1 (%2)").arg(index).arg(Excerpt(path.toString()));
        };
        ++index;
        TObjectState object{path.toString(), {}, {}};
        if (const QString why = TextFault(object.Path, false); !why.isEmpty())
            fail(QStringLiteral("%1: the path holds %2.").arg(where(), why));
        const QJsonValue driver = item.value(QStringLiteral("driver"));
        // An absent "driver" leaves Driver empty; one that is present but not a string is refused.
        if (!driver.isUndefined()) {
            if (!driver.isString())
                fail(where() + QStringLiteral(": \"driver\" is a string."));
            object.Driver = driver.toString();
            if (const QString why = TextFault(object.Driver, false); !why.isEmpty())
                fail(QStringLiteral("%1: the driver %2 holds %3.")
                         .arg(where(), Excerpt(object.Driver), why));
        }
        const QJsonValue settings = item.value(QStringLiteral("settings"));
        // An absent "settings" reads as an empty object, which gives an object with no settings.
        if (!settings.isUndefined() && !settings.isObject())
            fail(where() + QStringLiteral(": \"settings\" is an object of NAME: VALUE."));
        const QJsonObject map = settings.toObject();
        // A QJsonObject keeps its keys sorted and unique, so the settings arrive in key order.
        // Keys that differ only in case are distinct keys here, and the check below catches them.
        for (auto it = map.begin(); it != map.end(); ++it) {
            // A null is no value: it is refused, never stored as text.
            if (!it.value().isString())
                fail(QStringLiteral("%1: the value of %2 is a string.")
                         .arg(where(), Excerpt(it.key())));
            const QString text = it.value().toString();
            if (const QString why = SettingFault(it.key(), text); !why.isEmpty())
                fail(QStringLiteral("%1: %2.").arg(where(), why));
            bool twice = false;
            SettingValue(object.Settings, it.key(), &twice);
            if (twice)
                fail(QStringLiteral("%1: %2 is given twice.").arg(where(), Excerpt(it.key())));
            object.Settings.append({it.key(), text});
        }
        state.Objects.append(std::move(object));
    }
    return state;
}

// The largest document import reads unless --max-size says otherwise: far above any
// configuration, far below what would strain the machine.
constexpr qint64 kDefaultMaxDocument = 4 * 1024 * 1024;

// --max-size: bytes, or a number with K, M or G (1024-based).
qint64 MaxDocumentSize(TCommandContext &context)
{
    const QStringList given = context.Values(QStringLiteral("max-size"));
    if (given.isEmpty())
        return kDefaultMaxDocument;
    // The last --max-size given wins, and upper-casing lets "2m" mean the same as "2M".
    QString text = given.last().trimmed().toUpper();
    qint64 unit = 1;
    if (text.endsWith(u'K') || text.endsWith(u'M') || text.endsWith(u'G')) {
        // For example, "2M" gives unit 1,048,576 and number 2, which makes a limit of 2,097,152
        // bytes.
        unit = text.endsWith(u'K') ? 1024 : text.endsWith(u'M') ? 1024 * 1024 : 1024 * 1024 * 1024;
        text.chop(1);
    }
    bool ok = false;
    const qint64 number = text.toLongLong(&ok);
    // The product can be at most 2^40 bytes, which also keeps it from overflowing: "1024G" is
    // accepted and "1025G" is refused, as are zero, negative numbers and text that is not a
    // number.
    if (!ok || number <= 0 || number > (qint64(1) << 40) / unit)
        throw EZaVError(
            QStringLiteral("--max-size takes a number of bytes (with K, M or G), not %1.")
                .arg(Excerpt(given.last())));
    return number * unit;
}

// The document, refused as soon as it is known to be larger than limit: a regular file by its
// size before it is read, standard input or a pipe once limit bytes have come.
QByteArray ReadInput(const QString &file, const QString &source, qint64 limit)
{
    QFile in(file);
    // "-" stands for standard input; any other name is opened as a file.
    const bool opened = file == QLatin1String("-") ? in.open(stdin, QIODevice::ReadOnly)
                                                   : in.open(QIODevice::ReadOnly);
    if (!opened)
        throw EZaVError(QStringLiteral("%1 cannot be read: %2.").arg(source, in.errorString()));
    const auto tooLarge = [&](const QString &size) {
        return EZaVError(
            QStringLiteral("%1 is %2, more than the %3 bytes import reads (--max-size); "
                           "nothing was changed.")
                .arg(source, size)
                .arg(limit));
    };
    // A file with a known size is refused before any of it is read.
    if (!in.isSequential() && in.size() > limit)
        throw tooLarge(QStringLiteral("%1 bytes").arg(in.size()));
    QByteArray bytes;
    // At most limit + 1 bytes are read in total, and that one extra byte is enough to prove a
    // stream too large. A 5 MiB pipe under a 4 MiB limit stops after 4,194,305 bytes.
    while (bytes.size() <= limit) {
        const QByteArray chunk = in.read(limit + 1 - bytes.size());
        // An empty chunk ends the loop, whether it came from end of input or from an error; the
        // error is checked after the size.
        if (chunk.isEmpty())
            break;
        bytes += chunk;
    }
    if (bytes.size() > limit)
        throw tooLarge(QStringLiteral("larger"));
    if (in.error() != QFileDevice::NoError)
        throw EZaVError(QStringLiteral("%1 cannot be read: %2.").arg(source, in.errorString()));
    return bytes;
}

// ---- applying a state

struct TImport {
    // Supplies Check, Admin and the Report that every step appends to.
    TCommandContext &Context;
    QString Source;
    // Filled from the Databases children before any object is handled, and extended by Create, so
    // Existing can find aliases by name.
    QHash<QString, TExploreObject *> Aliases;  // by Key(name)
    // Prune deletes only the objects under root that are missing from this set.
    QSet<QString> Named;                       // Key(path) of every object the input names
    QStringList Lines;                         // the plan or what was done, in words
    // Used only under --check, where a bridge is planned but never made, so the aliases that use
    // it resolve by the name as written.
    QSet<QString> PlannedDrivers;              // --check: Key(name) of the bridges to create
    // Cached per exact driver text, unlike the case-free keys elsewhere; it is emptied whenever a
    // real driver is created.
    QHash<QString, QString> Offered;           // OfferedDriver of each driver text asked for

    // The driver as the engine names it; with --check, a bridge this import would create counts.
    QString Driver(const QString &driver)
    {
        // Under --check a planned bridge does not exist in the engine, so its name stands as
        // written.
        if (Context.Check && PlannedDrivers.contains(Key(driver)))
            return driver;
        const auto known = Offered.constFind(driver);
        if (known != Offered.cend())
            return *known;
        // The first lookup of a text asks the engine, and insert returns the stored answer.
        return *Offered.insert(driver, OfferedDriver(Context.Admin->EngineSession(), driver));
    }

    void Say(const QString &line) { Lines.append(line); }

    // Aliases are looked up by their last name in the map; other kinds resolve their path, and a
    // failed resolve returns null, which leads to creation.
    TExploreObject *Existing(TStateKind kind, const QString &path)
    {
        if (kind == TStateKind::Alias)
            return Aliases.value(Key(LastPathName(path)));
        try {
            return ResolvePath(*Context.Admin, path);
        } catch (const EZaVError &) {
            return nullptr;
        }
    }

    void Update(TStateKind kind, TExploreObject *node, const TObjectState &object)
    {
        const QString path = DisplayPath(node);
        // Marked as named before any check, so Prune keeps the object even if nothing in it
        // changes.
        Named.insert(Key(path));
        QString driver;
        if (kind == TStateKind::Alias) {
            auto *alias = dynamic_cast<TDb *>(node);
            if (!alias)
                throw EZaVError(QStringLiteral("%1 is no alias.").arg(path));
            // A virtual alias cannot be edited into a persistent one, so a persistent alias of the
            // same name is added beside it.
            if (alias->ConfigMode() != TConfigMode::Persistent) {
                Named.remove(Key(path));
                CreateBesideVirtual(alias, object);
                return;
            }
            // The object's current driver, used for the mismatch check below. System and
            // native-driver objects leave it empty, so their @driver is never compared.
            driver = alias->DriverName();
        } else if (kind == TStateKind::OdbcDriver) {
            if (!node->InheritsFrom(ClassOf<TODBCDriver>()))
                throw EZaVError(
                    QStringLiteral("%1 is a virtual driver; an ODBC-bridge driver of its name "
                                   "cannot be made while it is there.")
                        .arg(path));
            // An existing bridge's current ODBC driver is read the same way the export reads it.
            driver = ObjectState(node, {}).Driver;
        }
        // A driver cannot be changed in place: a document with @driver=X for an alias whose driver
        // is Y is refused. An empty value on either side skips the check.
        if (!object.Driver.isEmpty() && !driver.isEmpty() &&
            object.Driver.compare(driver, Qt::CaseInsensitive) != 0)
            throw EZaVError(QStringLiteral("%1 has the driver %2, not %3; delete it first to "
                                           "make it anew.")
                                .arg(path, driver, object.Driver));
        // Settings beyond the node's list, as the file exported may hold them, are added.
        const QStringList added = AddUnlistedSettings(node, object.Settings);
        // Returns one change for each listed setting whose value differs.
        QList<TSettingChange> changes = SetProperties(node, object.Settings);
        // A setting that was added with an empty value shows no Before/After difference, so it is
        // appended with null values to stay in the report.
        for (const QString &name : added) {
            // An added setting whose value is empty is a change the rows do not show.
            const bool listed =
                std::any_of(changes.cbegin(), changes.cend(),
                            [&name](const TSettingChange &change) { return change.Name == name; });
            if (!listed)
                changes.append({name, QString(), QString()});
        }
        // When nothing changed, the node is neither reported nor applied.
        if (node->EditState() == ZaVEdit::Unchanged)
            return;
        // The checks run before Apply, so a bad value throws and stops the run with the node
        // unapplied.
        RaiseCheckErrors(node);
        Context.Report.Updated.append({path, changes});
        for (const TSettingChange &change : changes)
            Say(QStringLiteral("set %1: %2 \"%3\" -> \"%4\"")
                    .arg(path, change.Name, change.Before, change.After));
        // Under --check the edits are recorded and then cancelled, so the node returns to its
        // stored values.
        if (Context.Check)
            node->Cancel();
        else
            node->Apply();
    }

    void Create(TStateKind kind, const TObjectState &object)
    {
        const QString name = LastPathName(object.Path);
        // Only aliases and ODBC-bridge drivers can be made; a missing System section or native
        // driver is an error.
        if (kind == TStateKind::NativeDriver || kind == TStateKind::System)
            throw EZaVError(QStringLiteral("There is no object at %1; import makes aliases and "
                                           "ODBC-bridge drivers only.")
                                .arg(object.Path));
        if (object.Driver.isEmpty())
            throw EZaVError(
                QStringLiteral("%1 is new and names no driver (@driver).").arg(object.Path));
        // The name is checked in two steps, first for well-formed text and then as an engine name,
        // each with its own message.
        if (!IsWellFormedText(name))
            throw EZaVError::Fmt(QString::fromLatin1(ZaVText::NotValidText), {name});
        if (!IsValidEngineName(name))
            throw EZaVError::Fmt(QString::fromLatin1(ZaVText::NotAValidName), {name});
        if (kind == TStateKind::Alias) {
            if (Context.Check) {
                const QString driver = Driver(object.Driver);
                // The checks the real run makes, on the alias made and dropped again; an alias
                // of a bridge this import would create is checked by the real run only.
                if (!PlannedDrivers.contains(Key(object.Driver))) {
                    const TExploreObject::TDeferredFree hold;
                    TExploreObject *alias =
                        CreateAlias(*Context.Admin, name, driver, object.Settings, true);
                    // The trial alias is cancelled on both paths, unless it is already disposed,
                    // and the check error is rethrown.
                    try {
                        RaiseCheckErrors(alias);
                    } catch (...) {
                        if (!alias->Disposed())
                            alias->Cancel();
                        throw;
                    }
                    if (!alias->Disposed())
                        alias->Cancel();
                }
                // The document's path is reported, since no node remains from which to read a
                // display path.
                Context.Report.Created.append(object.Path);
                Say(QStringLiteral("create %1 (%2)").arg(object.Path, object.Driver));
                return;
            }
            TExploreObject *alias =
                CreateAlias(*Context.Admin, name, Driver(object.Driver), object.Settings, true);
            RaiseCheckErrors(alias);
            // The alias is checked before it is applied, as Update does.
            alias->Apply();
            const QString path = DisplayPath(alias);
            // Lets Existing find the new alias, and keeps Prune from deleting it under its display
            // path.
            Aliases.insert(Key(alias->Name()), alias);
            Named.insert(Key(path));
            Context.Report.Created.append(path);
            Say(QStringLiteral("create %1 (%2)").arg(path, object.Driver));
            return;
        }
        TNewOdbcDriverAnswer answer{name, object.Driver, {}};
        // The new driver is validated before either branch: under --check AcceptNewOdbcDriver may
        // still decline, which aborts the whole run.
        CheckNewOdbcDriver(answer);
        if (Context.Check) {
            if (!AcceptNewOdbcDriver(*Context.Admin, answer))
                throw EAbortOp();
            PlannedDrivers.insert(Key(name));
            Context.Report.Created.append(object.Path);
            Say(QStringLiteral("create %1 (%2)").arg(object.Path, object.Driver));
            return;
        }
        TExploreObject *driver = CreateOdbcDriver(Context, answer);
        // A new driver can change what an existing driver text resolves to, so every cached answer
        // is dropped.
        Offered.clear();  // a driver more may change what a driver text names
        const QString path = DisplayPath(driver);
        Named.insert(Key(path));
        Context.Report.Created.append(path);
        Say(QStringLiteral("create %1 (%2)").arg(path, object.Driver));
        // The document's settings are set on the new driver afterwards, and applied only when they
        // changed something.
        AddUnlistedSettings(driver, object.Settings);
        SetProperties(driver, object.Settings);
        if (driver->EditState() != ZaVEdit::Unchanged) {
            RaiseCheckErrors(driver);
            driver->Apply();
        }
    }

    // A persistent alias whose name a data source's virtual alias has (AUTO ODBC=TRUE): the
    // tree holds one node per name, so the engine takes the persistent alias directly.
    void CreateBesideVirtual(TDb *virtualAlias, const TObjectState &object)
    {
        if (object.Driver.isEmpty())
            throw EZaVError(
                QStringLiteral("%1 is new and names no driver (@driver).").arg(object.Path));
        const QString driver = Driver(object.Driver);
        const QString path = DisplayPath(virtualAlias);
        Named.insert(Key(path));
        Context.Report.Created.append(path);
        Say(QStringLiteral("create %1 (%2, beside the %3 alias of that name)")
                .arg(path, driver, ModeName(virtualAlias->ConfigMode())));
        if (Context.Check)
            return;
        QStringList lines;
        // Each setting becomes one NAME=VALUE line for AddAlias.
        for (const auto &[name, value] : object.Settings)
            lines.append(name + u'=' + value);
        TSession &session = Context.Admin->EngineSession();
        {
            // The scope keeps the session in persistent mode only for the AddAlias call.
            TConfigModeScope mode(session, TConfigMode::Persistent);
            session.AddAlias(virtualAlias->Name(), driver, lines);
        }
        // The file is saved here directly, rather than through a node's Apply.
        session.SaveConfigFile();
    }

    void Prune(const QString &root, bool withAliases)
    {
        // Only objects under root are candidates, and System and native drivers are never among
        // the kinds handled below.
        const TConfigState current = CaptureState(*Context.Admin, root);
        QSet<QString> deleted;
        // Aliases first: a driver's aliases go before it. A driver whose aliases stay (named by
        // the document or outside its root) takes them along with --with-aliases, or is refused.
        for (const TStateKind kind : {TStateKind::Alias, TStateKind::OdbcDriver}) {
            for (const TObjectState &object : current.Objects) {
                if (StateKindOf(object.Path) != kind || Named.contains(Key(object.Path)))
                    continue;
                TExploreObject *node = ResolvePath(*Context.Admin, object.Path);
                QStringList left;
                for (const QString &alias : AliasesOfDriver(node)) {
                    // An alias already deleted in this run no longer counts as left behind.
                    if (!deleted.contains(Key(alias)))
                        left.append(alias);
                }
                // A driver that still has aliases is refused unless --with-aliases lets them go
                // with it.
                if (!left.isEmpty() && !withAliases)
                    RaiseAliasesLeft(node, left, QStringLiteral("--with-aliases"));
                deleted.insert(Key(object.Path));
                Context.Report.Deleted.append(object.Path);
                Say(QStringLiteral("delete %1").arg(object.Path));
                for (const QString &alias : left) {
                    deleted.insert(Key(alias));
                    Context.Report.Deleted.append(alias);
                    Say(QStringLiteral("delete %1 (an alias of %2)").arg(alias, object.Path));
                }
                // Under --check the deletion is only reported, and the tree is left unchanged.
                if (!Context.Check)
                    DeleteNode(Context, node, withAliases);
            }
        }
    }
};

// Where the last step starts: after the last "/" outside double quotes.
qsizetype LastStepStart(const QString &path)
{
    qsizetype start = 0;
    bool quoted = false;
    for (qsizetype i = 0; i < path.size(); ++i) {
        if (path.at(i) == u'"')
            quoted = !quoted;
        else if (path.at(i) == u'/' && !quoted)
            start = i + 1;
    }
    return start;
}

QJsonValue OrNull(const QString &value)
{
    // A null string becomes JSON null, and an empty but non-null string becomes "".
    return value.isNull() ? QJsonValue() : QJsonValue(value);
}

}  // namespace

std::optional<TStateKind> StateKindOf(const QString &path)
{
    const QString key = Key(path);
    // The path must continue past branch with a '/' and at least one more character, so
    // "Databases/" alone matches nothing.
    const auto under = [&path, &key](const QString &branch) {
        return key.size() > branch.size() && key.at(branch.size()) == u'/' &&
               key.startsWith(branch, Qt::CaseInsensitive) && path.size() > branch.size() + 1;
    };
    // An alias is one step under Databases; a "/" in its quoted name is no step.
    if (under(kDatabases) && LastStepStart(path) == kDatabases.size() + 1)
        return TStateKind::Alias;
    if (under(kOdbc))
        return TStateKind::OdbcDriver;
    if (under(kNative))
        return TStateKind::NativeDriver;
    if (under(kSystem))
        return TStateKind::System;
    return std::nullopt;
}

QString LastPathName(const QString &path)
{
    // For example, "Databases/\"x\"\"y\"" gives x"y, while an unquoted step is returned as it is.
    QString step = path.mid(LastStepStart(path));
    if (step.size() >= 2 && step.startsWith(u'"') && step.endsWith(u'"'))
        step = step.mid(1, step.size() - 2).replace(QStringLiteral("\"\""), QStringLiteral("\""));
    return step;
}

TConfigState CaptureState(const TZaVContext &trees, const QString &rootPath)
{
    TConfigState state;
    // A root that cannot be resolved ends the capture with ResolvePath's error, which ReadBack
    // relies on.
    TExploreObject *rootNode = rootPath.isEmpty() ? nullptr : ResolvePath(trees, rootPath);
    // The root takes the tree's own spelling, which the Within checks and the exported @root then
    // use.
    state.Root = rootNode ? DisplayPath(rootNode) : QString();
    const QString &root = state.Root;
    // The branches are visited in a fixed order (System, native, ODBC, Databases), which is also
    // the order of an export.
    if (Overlaps(kSystem, root))
        CollectSystem(ResolvePath(trees, kSystem), root, state);
    if (Overlaps(kNative, root)) {
        for (TExploreObject *driver : ChildrenOf(ResolvePath(trees, kNative))) {
            if (Within(DisplayPath(driver), root))
                state.Objects.append(ObjectState(driver, {}));
        }
    }
    if (Overlaps(kOdbc, root)) {
        for (TExploreObject *driver : ChildrenOf(ResolvePath(trees, kOdbc))) {
            // Children of the ODBC branch that are not ODBC-bridge drivers are left out.
            if (driver->InheritsFrom(ClassOf<TODBCDriver>()) && Within(DisplayPath(driver), root))
                state.Objects.append(ObjectState(driver, {}));
        }
    }
    if (Overlaps(kDatabases, root)) {
        // One alias is read on its own: only the nodes on its path are made, however many
        // aliases the file holds.
        const QList<TExploreObject *> aliases = StateKindOf(root) == TStateKind::Alias
                                                    ? QList<TExploreObject *>{rootNode}
                                                    : ChildrenOf(DatabasesNode(trees));
        for (TExploreObject *node : aliases) {
            auto *alias = dynamic_cast<TDb *>(node);
            // Only persistent aliases are captured, each with its driver name as Driver.
            if (alias && alias->ConfigMode() == TConfigMode::Persistent &&
                Within(DisplayPath(alias), root))
                state.Objects.append(ObjectState(alias, alias->DriverName()));
        }
    }
    return state;
}

QJsonObject StateJson(const TConfigState &state)
{
    QJsonArray objects;
    for (const TObjectState &object : state.Objects) {
        QJsonObject settings;
        for (const auto &[name, value] : object.Settings)
            settings.insert(name, value);
        QJsonObject item{{QStringLiteral("path"), object.Path}};
        // Driver is written only when it is set, while "settings" is written always, even when
        // empty; "root" is likewise left out when empty.
        if (!object.Driver.isEmpty())
            item.insert(QStringLiteral("driver"), object.Driver);
        item.insert(QStringLiteral("settings"), settings);
        objects.append(item);
    }
    QJsonObject document;
    if (!state.Root.isEmpty())
        document.insert(QStringLiteral("root"), state.Root);
    document.insert(QStringLiteral("objects"), objects);
    return document;
}

QString StateText(const TConfigState &state)
{
    QString text;
    if (!state.Root.isEmpty())
        text += QStringLiteral("@root=%1\n").arg(state.Root);
    for (const TObjectState &object : state.Objects) {
        // A blank line goes before each object except the very first line of the text.
        if (!text.isEmpty())
            text += u'\n';
        text += QStringLiteral("[%1]\n").arg(object.Path);
        if (!object.Driver.isEmpty())
            text += QStringLiteral("@driver=%1\n").arg(TextWord(object.Driver));
        for (const auto &[name, value] : object.Settings)
            text += TextWord(name) + u'=' + value + u'\n';
    }
    return text;
}

TConfigState ParseState(const QByteArray &bytes, const QString &source)
{
    // A document whose first character other than a blank is "{" is JSON. The JSON reader
    // takes the bytes themselves once they are known to be UTF-8.
    qsizetype at = bytes.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    // Skips space, tab, line feed, vertical tab, form feed and carriage return.
    while (at < bytes.size() &&
           (bytes.at(at) == ' ' || (bytes.at(at) >= '\t' && bytes.at(at) <= '\r')))
        ++at;
    // Valid UTF-8 that starts with '{' goes straight to the JSON reader, without a text decode.
    if (at < bytes.size() && bytes.at(at) == '{' && QByteArrayView(bytes).isValidUtf8())
        return ParseJson(bytes, source);
    // Otherwise the bytes are decoded, which throws with a line number if they are not UTF-8.
    const QString text = ReadUtf8(bytes, source);
    const auto first =
        std::find_if(text.cbegin(), text.cend(), [](QChar c) { return !c.isSpace(); });
    // The decoded text is checked again, so a '{' after blanks that the byte scan does not know,
    // such as a non-ASCII space, still goes to the JSON reader.
    return first != text.cend() && *first == u'{' ? ParseJson(bytes, source)
                                                  : ParseText(text, source);
}

TConfigState ExportFile(const QString &file)
{
    QProcess process;
    // The file is loaded by a child run of this same executable, which writes its JSON export to
    // standard output.
    process.start(
        QCoreApplication::applicationFilePath(),
        {QStringLiteral("--config"), file, QStringLiteral("export"), QStringLiteral("--json")});
    // Waits with no time limit; a crash or a nonzero exit is reported with the child's error
    // output, or with the process error when that output is empty.
    if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        const QString reason = QString::fromUtf8(process.readAllStandardError()).trimmed();
        throw EZaVError(QStringLiteral("%1 cannot be read: %2")
                            .arg(file, reason.isEmpty() ? process.errorString() : reason));
    }
    return ParseJson(process.readAllStandardOutput(), file);
}

QList<TStateDifference> DiffStates(const TConfigState &first, const TConfigState &second)
{
    QHash<QString, const TObjectState *> inSecond;
    for (const TObjectState &object : second.Objects)
        inSecond.insert(Key(object.Path), &object);
    QSet<QString> seen;
    QList<TStateDifference> differences;
    // Differences follow first's order, and then come the objects found only in second, in
    // second's order.
    for (const TObjectState &a : first.Objects) {
        seen.insert(Key(a.Path));
        const TObjectState *b = inSecond.value(Key(a.Path));
        if (!b) {
            differences.append({a.Path, TStateDifference::OnlyInFirst, {}, {}, {}});
            continue;
        }
        TStateDifference difference{a.Path, TStateDifference::Differs, {}, {}, {}};
        // Drivers are compared without case, and a difference keeps both spellings.
        if (a.Driver.compare(b->Driver, Qt::CaseInsensitive) != 0) {
            difference.DriverBefore = a.Driver;
            difference.DriverAfter = b->Driver;
        }
        for (const auto &[name, value] : a.Settings) {
            bool found = false;
            const QString other = SettingValue(b->Settings, name, &found);
            // Names match without case but values must match exactly: "5" against "05" is a
            // difference. A setting missing from second gets a null After.
            if (!found || other != value)
                difference.Settings.append({name, value, found ? other : QString()});
        }
        // A setting found only in second is added with a null Before.
        for (const auto &[name, value] : b->Settings) {
            bool found = false;
            SettingValue(a.Settings, name, &found);
            if (!found)
                difference.Settings.append({name, QString(), value});
        }
        // An object found in both appears only when its driver or at least one setting differs.
        if (!difference.Settings.isEmpty() || !difference.DriverBefore.isNull() ||
            !difference.DriverAfter.isNull())
            differences.append(difference);
    }
    for (const TObjectState &b : second.Objects) {
        if (!seen.contains(Key(b.Path)))
            differences.append({b.Path, TStateDifference::OnlyInSecond, {}, {}, {}});
    }
    return differences;
}

bool MergeChangesAnything(const TZaVContext &trees, const QString &file)
{
    // True when the file holds any object, driver or setting value that the current configuration
    // lacks; objects found only in the current configuration do not count.
    return !FirstNotHeld(ExportFile(file), CaptureState(trees, QString())).isEmpty();
}

QString FirstNotHeld(const TConfigState &incoming, const TConfigState &have)
{
    // Objects are paired by case-folded path, as DiffStates does.
    QHash<QString, const TObjectState *> byPath;
    for (const TObjectState &object : have.Objects)
        byPath.insert(Key(object.Path), &object);
    for (const TObjectState &object : incoming.Objects) {
        const TObjectState *now = byPath.value(Key(object.Path));
        // Returns the first incoming path that is missing or has a different driver, or that has a
        // setting which is absent or differs in value. An empty result means that everything is
        // held.
        if (!now || object.Driver.compare(now->Driver, Qt::CaseInsensitive) != 0)
            return object.Path;
        for (const auto &[name, value] : object.Settings) {
            bool found = false;
            if (SettingValue(now->Settings, name, &found) != value || !found)
                return object.Path;
        }
    }
    return {};
}

namespace {

// The persistent objects at paths (those the configuration holds) as a new root of admin reads
// them from the engine, with their settings; of those at heldOnly, only whether the
// configuration holds them counts: an alias among them is looked up in the engine's stored
// aliases (no data sources), and listed without settings. The root the command worked on is
// replaced by the new one.
TConfigState ReadBack(TAdminContext &admin, const QStringList &paths, const QStringList &heldOnly)
{
    // The old root and its edited nodes are released, so nothing the command edited is reused;
    // callers must not hold nodes from before this point.
    admin.ReleaseRoot();
    admin.CreateRoot();
    // Only the aliases of the file: a session alias of the same name does not hide one.
    if (TDatabases *databases = FindDatabasesNode(admin)) {
        databases->SetViewMask(TConfigMode::Persistent);
        // Together with the persistent view mask above, a lookup makes and shows only the file's
        // alias of that name.
        databases->SetLookupsMakeOneAlias(true);
    }
    TConfigState state;
    // The capture of each path stands alone; a path that fails to resolve adds nothing, and the
    // rest still go on.
    const auto capture = [&](const QString &path) {
        try {
            state.Objects += CaptureState(admin, path).Objects;
        } catch (const EZaVError &) {
            // An object the configuration does not hold is left out.
        }
    };
    for (const QString &path : paths)
        capture(path);
    for (const QString &path : heldOnly) {
        // Non-alias paths (drivers) are captured in full. An alias only needs to exist, so it is
        // looked up in the stored aliases and added with no settings.
        if (StateKindOf(path) != TStateKind::Alias)
            capture(path);
        else if (FindAliasMode(admin.EngineSession(), LastPathName(path), TConfigMode::Persistent))
            state.Objects.append({path, {}, {}});
    }
    return state;
}

}  // namespace

TExitStatus VerifyReport(TCommandContext &context, TExitStatus status, bool failed)
{
    const TChangeReport &said = context.Report;
    // Prints the held lines, empties them and ends the holding, so every return path prints
    // exactly once.
    const auto flush = [&context] {
        for (const QString &line : std::as_const(context.Said))
            Print(line);
        context.Said.clear();
        context.HoldSaid = false;
    };
    // Under --check, or when nothing changed, there is nothing on disk to compare, and the lines
    // are printed as they are.
    if (context.Check || (said.Created.isEmpty() && said.Updated.isEmpty() &&
                          said.Renamed.isEmpty() && said.Deleted.isEmpty())) {
        flush();
        return status;
    }
    const QString file = ActiveConfigFile(*context.Admin);
    // Another program that saved the file since this one did may have changed the same
    // settings: what this program saved is then no longer on disk to compare with, and the
    // engine's word that it was saved stands.
    if (context.Admin->EngineSession().ConfigFileChangedOnDisk()) {
        flush();
        return status;
    }
    // The file on disk is the one this process last read or wrote, and the engine's persistent
    // configuration is what it holds (a failed save puts it back to the file): the objects are
    // read back from the engine through a new root, whose nodes know nothing of the edits. Only
    // the nodes on their paths are made, however many aliases the file holds; of created,
    // deleted and renamed objects only whether the file holds them counts.
    QStringList updated;
    // Only updated objects need their settings read back; the others need only their presence
    // checked.
    for (const auto &[path, changes] : said.Updated)
        updated.append(path);
    QStringList heldOnly = said.Created + said.Deleted;
    for (const auto &[from, to] : said.Renamed)
        heldOnly << from << to;
    const TConfigState disk = ReadBack(*context.Admin, updated, heldOnly);
    QHash<QString, const TObjectState *> onDisk;
    for (const TObjectState &object : disk.Objects)
        onDisk.insert(Key(object.Path), &object);

    TChangeReport held;
    held.Other = said.Other;
    QStringList missing;
    // A created object counts only if the file holds its path.
    for (const QString &path : said.Created) {
        if (onDisk.contains(Key(path)))
            held.Created.append(path);
        else
            missing.append(
                QStringLiteral("%1 was created, but the file does not hold it").arg(path));
    }
    for (const auto &[path, changes] : said.Updated) {
        const TObjectState *object = onDisk.value(Key(path));
        QList<TSettingChange> kept;
        for (const TSettingChange &change : changes) {
            bool found = false;
            const QString value =
                object ? SettingValue(object->Settings, change.Name, &found) : QString();
            // A change is kept only when the file holds exactly its new value; a change to "5"
            // where the file holds "05" is reported missing.
            if (found && value == change.After) {
                kept.append(change);
            } else {
                missing.append(
                    QStringLiteral("%1: %2 was set to \"%3\", but the file holds %4")
                        .arg(path, change.Name, change.After,
                             found ? u'"' + value + u'"' : QStringLiteral("no such setting")));
            }
        }
        if (!kept.isEmpty())
            held.Updated.append({path, kept});
    }
    for (const auto &[from, to] : said.Renamed) {
        // A rename counts when the new path is held and the old one is gone, or when both keys are
        // equal, as in a rename that only changes case.
        if (onDisk.contains(Key(to)) && (Key(from) == Key(to) || !onDisk.contains(Key(from))))
            held.Renamed.append({from, to});
        else
            missing.append(QStringLiteral("%1 was renamed to %2, but the file does not hold that")
                               .arg(from, to));
    }
    for (const QString &path : said.Deleted) {
        // A deletion counts only if the file no longer holds the path.
        if (!onDisk.contains(Key(path)))
            held.Deleted.append(path);
        else
            missing.append(QStringLiteral("%1 was deleted, but the file still holds it").arg(path));
    }
    if (missing.isEmpty()) {
        flush();
        return status;
    }
    // The lines said as the command went may name what the file lacks: only the changes the
    // file holds are reported.
    context.Said.clear();
    if (!context.Quiet && !context.Json) {
        // What the file holds, in the words of the report.
        for (const QString &path : std::as_const(held.Created))
            context.Said.append(QStringLiteral("new %1").arg(path));
        for (const auto &[path, changes] : std::as_const(held.Updated)) {
            for (const TSettingChange &change : changes)
                context.Said.append(QStringLiteral("set %1: %2 \"%3\" -> \"%4\"")
                                        .arg(path, change.Name, change.Before, change.After));
        }
        for (const auto &[from, to] : std::as_const(held.Renamed))
            context.Said.append(QStringLiteral("rename %1 to %2").arg(from, to));
        for (const QString &path : std::as_const(held.Deleted))
            context.Said.append(QStringLiteral("delete %1").arg(path));
        // Lines about other work are kept as they were said.
        context.Said += said.Other;
    }
    // The report is replaced, so any report output made after this call shows only what the file
    // holds.
    context.Report = held;
    flush();
    // When the command has already failed, its own status stands and the missing lines are not
    // added.
    if (failed)
        return status;
    for (const QString &line : missing)
        ReportMessage(QStringLiteral("%1 (%2)").arg(line, file));
    // Each missing change is reported with the file's name, and the run ends with Error even
    // though the engine accepted the edits.
    return TExitStatus::Error;
}

TExitStatus RunGet(TCommandContext &context)
{
    TExploreObject *node = ResolvePath(*context.Admin, context.Args.at(0));
    TEProperty *property = node->Properties()->GetPropertyByDisplayName(context.Args.at(1));
    // The value is the property's text as GetText(1) gives it, the same form that export writes.
    const QString value = property->GetText(1);
    if (context.Json) {
        PrintJson({{QStringLiteral("path"), DisplayPath(node)},
                   {QStringLiteral("name"), property->GetDisplayName()},
                   {QStringLiteral("value"), value}});
        return TExitStatus::Ok;
    }
    // The value as it is, for a script's $(...).
    std::fputs(qUtf8Printable(value), stdout);
    std::fputc('\n', stdout);
    return TExitStatus::Ok;
}

TExitStatus RunExport(TCommandContext &context)
{
    // With no argument the root is empty, so the whole configuration is exported.
    const TConfigState state = CaptureState(*context.Admin, context.Args.value(0));
    if (context.Json)
        PrintJson(StateJson(state));
    else
        std::fputs(qUtf8Printable(StateText(state)), stdout);
    return TExitStatus::Ok;
}

TExitStatus RunImport(TCommandContext &context)
{
    // --with-aliases only has meaning for pruning, so it is refused without --prune.
    if (context.IsSet(QStringLiteral("with-aliases")) && !context.IsSet(QStringLiteral("prune")))
        throw EZaVError(QStringLiteral("--with-aliases goes with --prune."));
    const QString file = context.Args.at(0);
    const QString source = file == QLatin1String("-") ? QStringLiteral("standard input") : file;
    // The size limit applies before parsing, and parsing finishes before any change is made.
    TConfigState state = ParseState(ReadInput(file, source, MaxDocumentSize(context)), source);
    // The root takes the tree's spelling; a root that does not exist stops the import here, before
    // any change.
    if (!state.Root.isEmpty())
        state.Root = DisplayPath(ResolvePath(*context.Admin, state.Root));
    // Settings first, then drivers, then the aliases that may use them.
    QList<std::pair<TStateKind, const TObjectState *>> order;
    order.reserve(state.Objects.size());
    QSet<QString> paths;
    paths.reserve(state.Objects.size());
    // Every object is checked for its kind, for lying under root and for being unique before
    // anything is applied, so a bad document changes nothing.
    for (const TObjectState &object : state.Objects) {
        const std::optional<TStateKind> kind = StateKindOf(object.Path);
        if (!kind)
            throw EZaVError(QStringLiteral("%1: %2 is no alias, driver or System section.")
                                .arg(source, Excerpt(object.Path)));
        if (!Within(object.Path, state.Root))
            throw EZaVError(QStringLiteral("%1: %2 is not under %3.")
                                .arg(source, Excerpt(object.Path), Excerpt(state.Root)));
        // QSet ignores a duplicate insert, so an unchanged size means the path was already there,
        // compared without case.
        const qsizetype before = paths.size();
        paths.insert(Key(object.Path));
        if (paths.size() == before)
            throw EZaVError(
                QStringLiteral("%1: %2 is named twice.").arg(source, Excerpt(object.Path)));
        order.append({*kind, &object});
    }
    // Sorts by descending TStateKind value; the sort is stable, so objects of one kind keep the
    // document's order.
    std::stable_sort(order.begin(), order.end(),
                     [](const auto &a, const auto &b) { return int(a.first) > int(b.first); });

    TImport import{context, source, {}, {}, {}, {}, {}};
    // Any alias in the document lies under root, so the map is filled whenever an alias could need
    // it.
    if (Overlaps(kDatabases, state.Root)) {
        for (TExploreObject *alias : ChildrenOf(DatabasesNode(*context.Admin)))
            import.Aliases.insert(Key(alias->Name()), alias);
    }
    // The batch spans the updates, the creations and the prune; Commit below is called only
    // outside --check.
    TSaveBatch batch(context.Admin->EngineSession());
    {
        // Each new alias starts from its driver's parameters, read once for all of them.
        TDriverParamsMemo driverParams(context.Admin->EngineSession());
        // The aliases' list is checked once at the end instead of on every change of an alias.
        TExploreObject *databases = DatabasesNode(*context.Admin);
        TBusyScope hold(databases, databases->BusyMode(), TBusyScope::TEnd::Checked);
        // An exception from any object leaves the function before Commit is reached.
        for (const auto &[kind, object] : order) {
            if (TExploreObject *node = import.Existing(kind, object->Path))
                import.Update(kind, node, *object);
            else
                import.Create(kind, *object);
        }
    }
    // Prune runs after every object has been handled, so every path named or created is already in
    // Named.
    if (context.IsSet(QStringLiteral("prune")))
        import.Prune(state.Root, context.IsSet(QStringLiteral("with-aliases")));
    if (!context.Check)
        batch.Commit();
    // When the report holds no change, the plan lines are dropped in favour of a single line.
    if (!context.Report.Changed()) {
        Say(context, QStringLiteral("import %1: nothing to change; nothing saved").arg(source));
        return TExitStatus::Ok;
    }
    for (const QString &line : import.Lines)
        Say(context, context.Check ? QStringLiteral("would ") + line : line);
    return context.Check ? TExitStatus::ChangeNeeded : TExitStatus::Ok;
}

TExitStatus RunDiff(TCommandContext &context)
{
    const QString first = context.Args.at(0);
    const QString second = context.Args.at(1);
    for (const QString &file : {first, second}) {
        // Both files are checked before either is exported.
        if (const QString why = ConfigFileKindFault(file); !why.isEmpty())
            throw EZaVError(QStringLiteral("The configuration file %1 %2.").arg(file, why));
    }
    // The paths are made absolute before they are handed to the child runs.
    const QList<TStateDifference> differences =
        DiffStates(ExportFile(QFileInfo(first).absoluteFilePath()),
                   ExportFile(QFileInfo(second).absoluteFilePath()));
    if (context.Json) {
        QJsonArray items;
        for (const TStateDifference &difference : differences) {
            // The kind's name is looked up by the value of Kind.
            static const char *const kinds[] = {"only-in-first", "only-in-second", "differs"};
            QJsonObject item{{QStringLiteral("path"), difference.Path},
                             {QStringLiteral("kind"), QLatin1String(kinds[difference.Kind])}};
            if (!difference.DriverBefore.isNull() || !difference.DriverAfter.isNull())
                item.insert(QStringLiteral("driver"),
                            QJsonObject{{QStringLiteral("first"), difference.DriverBefore},
                                        {QStringLiteral("second"), difference.DriverAfter}});
            QJsonArray settings;
            for (const TSettingChange &setting : difference.Settings)
                settings.append(QJsonObject{{QStringLiteral("name"), setting.Name},
                                            {QStringLiteral("first"), OrNull(setting.Before)},
                                            {QStringLiteral("second"), OrNull(setting.After)}});
            // Only a Differs entry carries settings; objects found on one side only carry none.
            if (difference.Kind == TStateDifference::Differs)
                item.insert(QStringLiteral("settings"), settings);
            items.append(item);
        }
        // "equal" is true when the list is empty, which matches the Ok exit below.
        PrintJson({{QStringLiteral("equal"), differences.isEmpty()},
                   {QStringLiteral("differences"), items}});
    } else {
        const auto shown = [](const QString &value) {
            // A missing value prints as (none), and an empty one prints as "".
            return value.isNull() ? QStringLiteral("(none)") : u'"' + value + u'"';
        };
        for (const TStateDifference &difference : differences) {
            if (difference.Kind == TStateDifference::OnlyInFirst) {
                Print(QStringLiteral("- %1 (only in %2)").arg(difference.Path, first));
                continue;
            }
            if (difference.Kind == TStateDifference::OnlyInSecond) {
                Print(QStringLiteral("+ %1 (only in %2)").arg(difference.Path, second));
                continue;
            }
            if (!difference.DriverBefore.isNull() || !difference.DriverAfter.isNull())
                Print(QStringLiteral("~ %1: driver %2 -> %3")
                          .arg(difference.Path, shown(difference.DriverBefore),
                               shown(difference.DriverAfter)));
            for (const TSettingChange &setting : difference.Settings)
                Print(QStringLiteral("~ %1: %2 %3 -> %4")
                          .arg(difference.Path, setting.Name, shown(setting.Before),
                               shown(setting.After)));
        }
    }
    // Any difference gives ChangeNeeded, so a script can tell equal files from different ones.
    return differences.isEmpty() ? TExitStatus::Ok : TExitStatus::ChangeNeeded;
}
