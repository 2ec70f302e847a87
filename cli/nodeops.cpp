/*
 * Holds the steps myrcfg's commands share: writing output lines and JSON documents, checking
 * NAME=VALUE settings before the engine sees them, and driving explorer nodes the way the window
 * and inspector do. A command typically turns its arguments into pairs with Assignments, finds or
 * creates a node, and hands the values over through SetProperties or CreateAlias, where each pair
 * first passes SettingFault. It then runs RaiseCheckErrors before the edits are applied or
 * cancelled. Say and the delete and create steps share the TCommandContext: Say either prints at
 * once or keeps its lines in context.Said, and the window's questions are answered in advance
 * through context.UI.
 */
#include "cli/nodeops.h"

#include "config/drivers.h"
#include "config/system.h"
#include "databases/admincontext.h"
#include "databases/databases.h"
#include "databases/db.h"
#include "databases/nodehelpers.h"

#include "framework/errors.h"
#include "framework/explorelist.h"
#include "framework/property.h"
#include "framework/texthelpers.h"
#include "framework/zavroot.h"
#include "shell/session.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cstdio>

namespace {

// Ends the creation step of a new node (as the window does after New or a drop).
void EndCreation(TExploreObject *node)
{
    // Only a node still in Editing mode is ended; a node in any other busy mode is left as it is.
    if (node->BusyMode() == ZaVBusy::Editing)
        node->EndEdit();
}

}  // namespace

void Print(const QString &text)
{
    // Each line is escaped and written on its own, so a newline still starts a new output line
    // while other control characters appear escaped; a trailing newline gives an empty last line,
    // e.g. "a\n" prints "a" and then an empty line.
    for (const QString &line : text.split(u'\n')) {
        std::fputs(qUtf8Printable(EscapeControls(line)), stdout);
        std::fputc('\n', stdout);
    }
}

void Say(TCommandContext &context, const QString &text)
{
    // With --json nothing is said here because the command's document is written at the end
    // instead; with HoldSaid the line is kept in context.Said rather than printed, for a report
    // made later.
    if (context.Quiet || context.Json)
        return;
    if (context.HoldSaid)
        context.Said.append(text);
    else
        Print(text);
}

void PrintJson(const QJsonObject &object)
{
    // The format version of every document (myrcfg(1) lists its fields); a later version only
    // adds fields.
    QJsonObject document = object;
    // The insert replaces any "format" key the caller set, so every document carries 1.
    document.insert(QStringLiteral("format"), 1);
    const QByteArray bytes = QJsonDocument(document).toJson(QJsonDocument::Indented);
    // Written as raw bytes without Print's escaping; QJsonDocument already escapes control
    // characters inside JSON strings.
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
}

TDatabases *DatabasesNode(const TZaVContext &trees)
{
    // Throws when the trees hold no Databases node, so callers never receive null.
    TDatabases *databases = FindDatabasesNode(trees);
    if (!databases)
        throw EZaVError(QStringLiteral("The Databases tree is not available."));
    return databases;
}

bool IsReadOnly(TExploreObject *node, TEProperty *property)
{
    // Either condition alone makes the row read-only: the node refusing Edit, or the property
    // lacking Editable in its effective attributes.
    return !(node->EnabledOps() & ZaVOp::Edit) ||
           !property->GetEffectiveAttributes().testFlag(ZaVAttr::Editable);
}

QList<TEProperty *> ShownProperties(TExploreObject *node)
{
    QList<TEProperty *> shown;
    TEProperties *properties = node->Properties();
    for (int i = 0; i < properties->Count(); ++i) {
        TEProperty *property = properties->Property(i);
        const int level = property->GetLevel();
        // Keeps levels 1 and 2 only; level 0 and anything above 2 are skipped.
        if (level > 0 && level <= 2)
            shown.append(property);
    }
    return shown;
}

QString Excerpt(const QString &text)
{
    constexpr qsizetype kMost = 48;
    // Text of up to 48 UTF-16 units is quoted whole. Longer text is cut to 48 units, or to 47 when
    // the 48th is a high surrogate, so a pair is never split. For example, 60 letters "a" give the
    // first 48 in quotes followed by "...".
    if (text.size() <= kMost)
        return u'"' + EscapeControls(text) + u'"';
    qsizetype cut = kMost;
    if (text.at(cut - 1).isHighSurrogate())
        --cut;
    return u'"' + EscapeControls(text.left(cut)) + QStringLiteral("\"...");
}

QString TextFault(const QString &text, bool tabAllowed)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // A well-formed high-low pair counts as one valid character and i skips its low half;
        // positions in the messages still count UTF-16 units from 1.
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            ++i;
            continue;
        }
        // Any surrogate reaching this point is unpaired: a low half on its own, or a high half at
        // the end or before a non-low unit. It is shown as four hex digits, e.g. U+d800.
        if (c.isSurrogate())
            return QStringLiteral("a lone surrogate (U+%1) at character %2")
                .arg(int(c.unicode()), 4, 16, QLatin1Char('0'))
                .arg(i + 1);
        const char16_t u = c.unicode();
        // Refuses C0 controls (below 0x20) and DEL, with tab allowed only when tabAllowed is set;
        // characters from 0x80 upward are not tested here.
        if ((u < 0x20 && !(tabAllowed && u == u'\t')) || u == 0x7F)
            return QStringLiteral("the control character %1 at character %2")
                .arg(EscapeControls(QString(c)))
                .arg(i + 1);
    }
    return QString();
}

QString SettingFault(const QString &name, const QString &value)
{
    // The engine's limits count the bytes of the UTF-8 text.
    constexpr qsizetype kMostName = 127;
    constexpr qsizetype kMostValue = 1023;
    // The checks run in a fixed order and the first fault found is returned: empty name,
    // characters, "=", leading "[" or ";", name length, then value characters and value length.
    if (name.isEmpty())
        return QStringLiteral("a setting has no name");
    QString why = TextFault(name, false);
    if (!why.isEmpty())
        return QStringLiteral("the setting name %1 holds %2").arg(Excerpt(name), why);
    // A name holding "=" could not come back through NAME=VALUE, since that form is split at the
    // first "="; the position is counted from 1.
    if (const qsizetype at = name.indexOf(u'='); at >= 0)
        return QStringLiteral("the setting name %1 holds \"=\" at character %2")
            .arg(Excerpt(name))
            .arg(at + 1);
    if (name.startsWith(u'[') || name.startsWith(u';'))
        return QStringLiteral("the setting name %1 starts with \"[\" or \";\"").arg(Excerpt(name));
    // The limit counts UTF-8 bytes, not characters: a name of 64 "é" is 128 bytes and is refused
    // even though it is only 64 characters long.
    if (const qsizetype bytes = name.toUtf8().size(); bytes > kMostName)
        return QStringLiteral("the setting name %1 is %2 bytes long; the most is %3")
            .arg(Excerpt(name))
            .arg(bytes)
            .arg(kMostName);
    why = TextFault(value, true);
    if (!why.isEmpty())
        return QStringLiteral("the value of %1 holds %2").arg(Excerpt(name), why);
    // The message writes the limit as the literal 1,023, which must stay in step with kMostValue.
    if (const qsizetype bytes = value.toUtf8().size(); bytes > kMostValue)
        return QStringLiteral("the value of %1 is %2 bytes long; the most is 1,023")
            .arg(Excerpt(name))
            .arg(bytes);
    return QString();
}

TAssignments Assignments(const QStringList &args)
{
    TAssignments pairs;
    // Pairs keep argument order. An argument without "=" is refused, while "NAME=" is accepted
    // with an empty value; an empty name such as "=x" passes here and is refused later by
    // SettingFault.
    for (const QString &arg : args) {
        if (!arg.contains(u'='))
            throw EZaVError(QStringLiteral("\"%1\" is no NAME=VALUE setting.").arg(arg));
        const QString name = NamePart(arg);
        for (const auto &[earlier, value] : pairs) {
            // Names are compared case-insensitively against every earlier pair, so "Path=a PATH=b"
            // is refused; the message quotes the earlier pair and the later argument.
            if (earlier.compare(name, Qt::CaseInsensitive) == 0)
                throw EZaVError(QStringLiteral("%1 is given twice (\"%1=%2\" and \"%3\"); give "
                                               "each setting once.")
                                    .arg(earlier, value, arg));
        }
        pairs.append({name, ValuePart(arg)});
    }
    return pairs;
}

namespace {

// Sets each pair in turn. With checkEach, each setting's own check refuses its value at once,
// as an edit that ends the node's last busy hold does.
QList<TSettingChange> Assign(TExploreObject *node, const TAssignments &pairs, bool checkEach)
{
    QList<TSettingChange> changes;
    for (const auto &[name, value] : pairs) {
        // Every pair is checked before its property is touched. The message is turned into a
        // sentence: "a setting has no name" becomes "A setting has no name.".
        if (const QString why = SettingFault(name, value); !why.isEmpty())
            throw EZaVError(why.at(0).toUpper() + why.mid(1) + u'.');
        TEProperty *property = node->Properties()->GetPropertyByDisplayName(name);
        // The text and pending state from before SetText decide afterwards whether this call
        // changed anything.
        const QString before = property->GetText(1);
        const bool wasPending = property->PendingState() != ZaVEdit::Unchanged;
        property->SetText(1, value);
        // With checkEach, the property's own Check runs right after the value is set, and its
        // result goes to ReportError.
        if (checkEach)
            TExploreObject::ReportError(nullptr, property, property->Check());
        // A change is listed when the property is pending now and either was not pending before or
        // holds different text; setting an already pending value to the same text again lists
        // nothing.
        if (property->PendingState() != ZaVEdit::Unchanged &&
            (!wasPending || before != property->GetText(1)))
            changes.append({property->GetDisplayName(), before, property->GetText(1)});
    }
    return changes;
}

}  // namespace

QList<TSettingChange> SetProperties(TExploreObject *node, const TAssignments &pairs)
{
    // Uses the inspector path: no check after each setting, since the whole node is checked later
    // by RaiseCheckErrors.
    return Assign(node, pairs, false);
}

void RaiseCheckErrors(TExploreObject *node)
{
    TCheckCollector collector;
    node->RunCheck(&collector);
    // Every failing check is collected and the messages are joined by newlines into one error;
    // ReportFailure splits them back into one prefixed line each.
    if (collector.Count() > 0)
        throw EZaVError(collector.Messages().join(u'\n'));
}

QString OfferedDriver(TSession &session, const QString &driver)
{
    if (driver.isEmpty())
        throw EZaVError(QStringLiteral("Name the new alias's driver with --driver."));
    // The drivers the new-alias form offers.
    const QStringList drivers = session.GetDriverNames();
    // An exact match wins. Otherwise IndexOfText searches the list, and either way the name
    // returned is the list's own spelling, never the argument's.
    qsizetype known = drivers.indexOf(driver, 0);
    if (known < 0)
        known = IndexOfText(driver, drivers, int(drivers.size()) - 1);
    if (known < 0)
        throw EZaVError(QStringLiteral("There is no driver %1; the drivers are: %2.")
                            .arg(driver, drivers.join(QStringLiteral(", "))));
    return drivers.at(known);
}

QStringList AddUnlistedSettings(TExploreObject *node, const TAssignments &pairs)
{
    auto *alias = dynamic_cast<TDb *>(node);
    auto *system = dynamic_cast<TSystem *>(node);
    auto *driver = dynamic_cast<TDriver *>(node);
    // Only aliases, drivers and System sections without children get rows; for any other node an
    // empty list is returned and nothing is touched.
    if (!alias && !driver && !(system && node->Children()->Count() == 0))
        return {};
    QStringList added;
    for (const auto &[name, value] : pairs) {
        // Rows that already exist are skipped, so they are neither added twice nor named in the
        // returned list.
        if (node->Properties()->FindByDisplayName(name))
            continue;
        added.append(name);
        if (alias)
            alias->AddSetting(name);
        else if (driver)
            driver->AddSetting(name);
        else
            system->AddSetting(name);
    }
    return added;
}

TExploreObject *CreateAlias(const TZaVContext &trees, const QString &name, const QString &driver,
                            const TAssignments &settings, bool unlisted)
{
    TExploreObject *child = DatabasesNode(trees)->CreateChild(driver);
    // A null child becomes EAbortOp; ReportFailure adds "abandoned" for it only when no error
    // message was written before.
    if (!child)
        throw EAbortOp();
    try {
        QString validName = name;
        // ValidateName takes the name by reference and can adjust it; the node is renamed with the
        // result before its creation step ends.
        child->ValidateName(validName);
        child->Rename(validName);
        EndCreation(child);
        // The new alias is not checked after each setting: its callers check it when all are in.
        TBusyScope hold(child, child->BusyMode());
        if (unlisted) {
            // Keeps an emptied value empty instead of letting it take the driver's default.
            if (auto *alias = dynamic_cast<TDb *>(child))
                alias->KeepEmptiedValues();
            // Unlisted rows are added before Assign, so that GetPropertyByDisplayName finds them.
            AddUnlistedSettings(child, settings);
        }
        Assign(child, settings, true);
        hold.End();
    } catch (...) {
        // The check that ending the step runs could only repeat the failure on its way.
        try {
            // Only an EZaVError from ending the step is swallowed, so the original exception is
            // the one rethrown.
            EndCreation(child);
        } catch (const EZaVError &) {
        }
        throw;
    }
    return child;
}

void CheckNewOdbcDriver(const TNewOdbcDriverAnswer &answer)
{
    // The checks run in order: ODBC driver named, driver name well-formed, driver installed, then
    // each data source belonging to it.
    if (answer.OdbcDriver.isEmpty())
        throw EZaVError(QStringLiteral("Name the ODBC driver with --odbc-driver."));
    if (!IsWellFormedText(answer.DriverName))
        throw EZaVError::Fmt(QString::fromLatin1(ZaVText::NotValidText), {answer.DriverName});
    // The form offers the installed ODBC drivers and their data sources only.
    const QList<TOdbcDriverEntry> installed = ReadOdbcDrivers();
    // entry points into installed, which lives until the end of the function.
    const TOdbcDriverEntry *entry = nullptr;
    QStringList names;
    for (const TOdbcDriverEntry &candidate : installed) {
        names.append(candidate.Name);
        if (candidate.Name == answer.OdbcDriver)
            entry = &candidate;
    }
    if (!entry)
        throw EZaVError(QStringLiteral("There is no ODBC driver %1; the installed ones are: %2.")
                            .arg(answer.OdbcDriver, names.join(QStringLiteral(", "))));
    for (const QString &dsn : answer.DataSources) {
        // Data sources must match the driver's list exactly, letter case included.
        if (!entry->DataSources.contains(dsn))
            throw EZaVError(
                QStringLiteral("%1 is no data source of %2; its data sources are: %3.")
                    .arg(dsn, entry->Name, entry->DataSources.join(QStringLiteral(", "))));
    }
}

TExploreObject *CreateOdbcDriver(TCommandContext &context, const TNewOdbcDriverAnswer &answer)
{
    // The answer is handed to the user interface first, as DeleteNode prepares its answers, and
    // the child is then created under the fixed path Configuration/Drivers/ODBC.
    context.UI->PrepareNewOdbcDriver(answer);
    TExploreObject *odbc =
        ResolvePath(*context.Admin, QStringLiteral("Configuration/Drivers/ODBC"));
    TExploreObject *driver = odbc->CreateChild();
    if (!driver)
        throw EAbortOp();
    EndCreation(driver);
    return driver;
}

QStringList AliasesOfDriver(TExploreObject *node)
{
    QStringList paths;
    // A node that is no ODBC-bridge driver returns an empty list at once, so DeleteNode's alias
    // check passes for it.
    if (!node->InheritsFrom(ClassOf<TODBCDriver>()))
        return paths;
    TSession &session = EngineSession(*node);
    TDatabases *databases = DatabasesNode(node->Context());
    for (const QString &alias : session.GetAliasNames()) {
        // An alias is matched on its driver name case-insensitively, as the session reports it.
        if (session.GetAliasDriverName(alias).compare(node->Name(), Qt::CaseInsensitive) != 0)
            continue;
        TExploreObject *aliasNode = databases->Children()->FindByName(alias);
        // An alias that has no node in the Databases tree (RunCommand makes only the aliases that
        // paths name) still gets a path built from its name.
        paths.append(aliasNode ? DisplayPath(aliasNode) : QStringLiteral("Databases/") + alias);
    }
    return paths;
}

void RaiseAliasesLeft(TExploreObject *driver, const QStringList &aliases, const QString &option)
{
    // The wording follows the count: with one alias the message reads "would leave that alias
    // without a driver. Give --with-aliases to delete that alias as well".
    throw EZaVError(QStringLiteral("%1 is the driver of %2; deleting it would leave %3 without a "
                                   "driver. Give %4 to delete %3 as well, or delete or change "
                                   "them first.")
                        .arg(DisplayPath(driver), aliases.join(QStringLiteral(", ")),
                             aliases.size() == 1 ? QStringLiteral("that alias")
                                                 : QStringLiteral("those aliases"),
                             option));
}

void DeleteNode(TCommandContext &context, TExploreObject *node, bool withAliases)
{
    // A node that refuses Delete is refused before any question is prepared.
    if (!(node->EnabledOps() & ZaVOp::Delete))
        RaiseNotSupported();
    if (!withAliases) {
        const QStringList aliases = AliasesOfDriver(node);
        if (!aliases.isEmpty())
            RaiseAliasesLeft(node, aliases, QStringLiteral("--with-aliases"));
    }
    // The command line is the confirmation the window would ask for.
    context.UI->PrepareAnswer(QStringLiteral("Delete %1?").arg(node->Name()), TMsgButton::Ok);
    // The second answer is prepared only with withAliases; without it, a driver that still has
    // aliases was already refused above.
    if (withAliases)
        context.UI->PrepareAnswer(
            QStringLiteral("Delete all %1 database aliases?").arg(node->Name()), TMsgButton::Yes);
    // Any error the UI records during the delete or the apply makes the command fail with
    // EAbortOp; because those messages are already written, ReportFailure adds nothing more.
    const qsizetype errorsBefore = context.UI->Errors().size();
    // Held for the command: a node the delete tears down at once stays readable until its end.
    const TExploreObject::TDeferredFree hold;
    node->Delete();
    // Apply runs only when Delete left the node in existence and marked Deleted; a node that
    // Delete has already disposed needs no Apply.
    if (!node->Disposed() && node->EditState() == ZaVEdit::Deleted)
        node->Apply();
    if (context.UI->Errors().size() > errorsBefore)
        throw EAbortOp();
}

QStringList AliasNames(const TZaVContext &trees)
{
    QStringList names;
    // Lists the nodes the Databases tree holds, in their order, unlike AliasesOfDriver, which asks
    // the session.
    TExploreList *children = DatabasesNode(trees)->Children();
    for (int i = 0; i < children->Count(); ++i)
        names.append(children->Item(i)->Name());
    return names;
}
