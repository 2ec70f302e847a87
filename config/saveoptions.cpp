/*
 * Reads and writes the engine key's SaveConfig and ViewMode values and runs the Options command.
 * Execute reads both values, shows them through the admin forms and writes SaveConfig back. Only
 * when the view mask changed does it store the new ViewMode and rebuild the display, so the
 * Databases and Configuration nodes refresh under the new mask. The mask crosses the form seam as
 * TViewModes, converted by ViewModesOf and ConfigModesOf, which rely on both enums sharing the
 * same bits.
 */
#include "config/saveoptions.h"

#include "config/cfgfiles.h"
#include "config/enginekey.h"
#include "config/system.h"

#include "databases/databases.h"
#include "framework/errors.h"
#include "framework/explorelist.h"
#include "framework/zavroot.h"

namespace {

const char kSaveConfig[] = "SaveConfig";
const char kViewMode[] = "ViewMode";
const char kWin31[] = "WIN31";
const char kWin32[] = "WIN32";

void WriteEngineValue(const char *name, const QString &text)
{
    // When the key cannot be opened for writing, the value is dropped without an error, so the
    // caller cannot tell that the write failed.
    if (auto key = OpenEngineKey(myr::RegAccess::Write))
        key->WriteString(name, text.toStdString());
}

// True when an alias node of the loaded Databases node is open.
bool AnyAliasOpen(const TZaVContext &context)
{
    // No Databases node, or one whose children were never loaded, counts as no open alias; the
    // children are not loaded here to find out.
    TDatabases *databases = FindDatabasesNode(context);
    if (!databases || !databases->Children()->Loaded())
        return false;
    for (TExploreObject *alias : databases->Children()->Items()) {
        if (alias->IsOpen())
            return true;
    }
    return false;
}

}  // namespace

bool ReadSaveConfig()
{
    const auto key = OpenEngineKey(myr::RegAccess::Read);
    // Any other text yields false, including "WIN32", a lowercase "win31", a missing value or a
    // key that cannot be opened.
    return key && key->ReadString(kSaveConfig) == std::optional<std::string>(kWin31);
}

void WriteSaveConfig(bool win31)
{
    WriteEngineValue(kSaveConfig, QString::fromLatin1(win31 ? kWin31 : kWin32));
}

TConfigModes ReadViewMode()
{
    // This default is kept only when the key or the value is missing; a value that is present but
    // empty holds no letter, so it gives an empty mask.
    std::string text = "SPV";
    if (const auto key = OpenEngineKey(myr::RegAccess::Read))
        text = key->ReadString(kViewMode).value_or(text);
    // Letters are found anywhere in the text and case counts, while other characters are ignored:
    // "VxS" gives Session and Virtual, and "spv" gives no mode.
    const auto has = [&text](char letter) { return text.find(letter) != std::string::npos; };
    return TSaveOptionForm::MaskOf(has('S'), has('P'), has('V'));
}

QString ViewModeText(TConfigModes mask)
{
    QString text;
    if (mask.testFlag(TConfigMode::Session))
        text += u'S';
    if (mask.testFlag(TConfigMode::Persistent))
        text += u'P';
    if (mask.testFlag(TConfigMode::Virtual))
        text += u'V';
    return text;
}

// The seam's modes are the engine's bits under other names.
static_assert(int(TViewMode::Virtual) == int(TConfigMode::Virtual) &&
              int(TViewMode::Persistent) == int(TConfigMode::Persistent) &&
              int(TViewMode::Session) == int(TConfigMode::Session));

TViewModes ViewModesOf(TConfigModes modes)
{
    // The masking drops any bit outside the three modes, so a stray bit never reaches the form;
    // ConfigModesOf does the same on the way back.
    return TViewModes::fromInt(modes.toInt()) & kAllViewModes;
}

TConfigModes ConfigModesOf(TViewModes modes)
{
    return TConfigModes::fromInt(modes.toInt()) & kAllConfigModes;
}

void ApplyViewMode(const TZaVContext &context, TConfigModes mask)
{
    WriteEngineValue(kViewMode, ViewModeText(mask));
    // Inside the rebuild, the mask is set on the Databases node before that node refreshes. The
    // Configuration node, found among the root's children by class, refreshes as well. Either node
    // is skipped when it is missing.
    RebuildDisplay(context, [&context, mask] {
        TZaVRoot *root = context.Root();
        if (TDatabases *databases = FindDatabasesNode(context)) {
            databases->SetViewMask(mask);
            databases->Refresh();
        }
        if (TExploreObject *config = root->Children()->FindByClass(ClassOf<TConfig>()))
            config->Refresh();
    });
}

bool TSaveOptionForm::SessionChecked(TConfigModes mask)
{
    return mask.testFlag(TConfigMode::Session);
}

bool TSaveOptionForm::PersistentChecked(TConfigModes mask)
{
    return mask.testFlag(TConfigMode::Persistent);
}

bool TSaveOptionForm::VirtualChecked(TConfigModes mask)
{
    return mask.testFlag(TConfigMode::Virtual);
}

TConfigModes TSaveOptionForm::MaskOf(bool session, bool persistent, bool isVirtual)
{
    TConfigModes mask;
    mask.setFlag(TConfigMode::Session, session);
    mask.setFlag(TConfigMode::Persistent, persistent);
    mask.setFlag(TConfigMode::Virtual, isVirtual);
    return mask;
}

TRASaveOption::TRASaveOption()
    : TERegisteredAction(nullptr, QStringLiteral("Op&tions..."), QString())
{
    SetHelpContext(SaveOptionHelp::Action);
}

TActionState TRASaveOption::GetState(TExploreObject *object)
{
    const TZaVContext &context = object->Context();
    TZaVRoot *root = context.Root();
    // The command is disabled when there is no root, when the root does not offer Refresh, or
    // while any loaded alias is open.
    const bool enabled = root && (root->EnabledOps() & ZaVOp::Refresh) && !AnyAliasOpen(context);
    return enabled ? ZaVAction::Enabled : ZaVAction::Disabled;
}

void TRASaveOption::Execute(TExploreObject *object)
{
    const TZaVContext &context = object->Context();
    const bool saveWin31 = ReadSaveConfig();
    const TConfigModes mask = ReadViewMode();
    TSaveOptionRequest request;
    request.SaveWin31 = saveWin31;
    request.ViewMask = ViewModesOf(mask);
    request.HelpContext = SaveOptionHelp::Form;
    const std::optional<TSaveOptionAnswer> answer = AdminForms(context).SaveOptions(request);
    // Cancelling the form aborts the operation before either value is written.
    if (!answer)
        throw EAbortOp();
    // SaveConfig is written back on every OK, even when the user did not change it.
    WriteSaveConfig(answer->SaveWin31);
    const TConfigModes chosen = ConfigModesOf(answer->ViewMask);
    // For example, with "SPV" stored, clearing Virtual gives Session|Persistent. That differs from
    // the stored mask, so "SP" is written and the display is rebuilt. A change to the save option
    // alone causes no rebuild.
    if (chosen != mask)
        ApplyViewMode(context, chosen);
}
