/*
 * Builds the Configuration tree's System branch: Configuration holds Drivers and System, System
 * holds INIT and Formats, and Formats holds the Date, Time and Number leaves. Each leaf loads its
 * rows from one engine section through the session's GetConfigParams when its properties are
 * requested. WriteSettings merges the changed rows back into that section under the persistent
 * mode. The format leaves share TSysEmbedded, which keeps the section key their rows are read
 * from.
 */
#include "config/system.h"

#include "config/cfgproperty.h"
#include "config/drivers.h"
#include "databases/admincontext.h"
#include "databases/nodehelpers.h"

#include "framework/explorelist.h"
#include "framework/helpcontexts.h"
#include "framework/property.h"
#include "framework/stringtable.h"
#include "shell/session.h"

#include <algorithm>

namespace {

void LoadSystemSettings(TExploreObject *node, const QString &path)
{
    // The identity row always comes first; the setting rows follow, sorted by their text rather
    // than in the engine's order.
    new TSystemIdentity(node->Properties());
    for (const QString &entry : SortedByText(EngineSession(*node).GetConfigParams(path)))
        new TSystemProperty(node->Properties(), entry);
}

// Merge-writes the node's settings into the section under the persistent mode.
void WriteSystemSettings(TExploreObject *node, const QString &path)
{
    const QStringList lines = CollectChangedValues(node);
    TSession &session = EngineSession(*node);
    // The scope object lives until the function returns, so it covers the AddConfigParams call
    // below.
    TConfigModeScope persistent(session, TConfigMode::Persistent);
    // Every line names a row of the node: a row added for a setting the section lacks is
    // added to it.
    session.AddConfigParams(path, lines);
}

void MakeLeaf(TExploreObject *node, THelpContext helpContext)
{
    // Every leaf node goes through here: its child list is loaded at construction rather than on
    // expansion.
    node->ChangeCapabilities(ZaVOp::Edit, {});
    node->SetHelpContext(helpContext);
    node->Children()->Load();
}

}  // namespace

TConfig::TConfig(TExploreObject *parent) : TCfgEO(parent)
{
    SetCapabilities(kCfgContainerOps);
    SetName(LoadStr(StrId::Configuration));
}

void TConfig::LoadChildren()
{
    New<TDrivers>(this);
    New<TSys>(this);
    // Sorting after creation decides the display order, not the order of the New calls.
    Children()->Sort();
}

QString TConfig::GetStatusText()
{
    return LoadStr(StrId::DriversAndSystem);
}

TSystem::TSystem(TExploreObject *parent) : TCfgEO(parent)
{
}

TEProperty *TSystem::AddSetting(const QString &name)
{
    // The new row's text is the name followed by "=" with nothing after it, which is an empty
    // value.
    auto *row = new TSystemProperty(Properties(), name + u'=');
    // A setting the section lacks is a change even with an empty value.
    row->SetPendingState(ZaVEdit::Modified);
    return row;
}

TSys::TSys(TExploreObject *parent) : TSystem(parent)
{
    SetCapabilities(kCfgContainerOps);
    SetName(LoadStr(StrId::System));
}

void TSys::LoadChildren()
{
    New<TSysInit>(this);
    New<TFormats>(this);
    Children()->Sort();
}

TSysInit::TSysInit(TExploreObject *parent) : TSystem(parent)
{
    SetName(LoadStr(StrId::Init));
    MakeLeaf(this, HelpContext::SystemInit);
}

void TSysInit::LoadProperties()
{
    // Rows are read from "\SYSTEM\INIT" but written by WriteSettings under the node's name. The
    // VERSION row then loses its Editable attribute and shows read-only; without a VERSION row,
    // every row stays editable.
    LoadSystemSettings(this, QStringLiteral("\\SYSTEM\\%1").arg(QStringLiteral("INIT")));
    if (TEPropertyDef *version = Properties()->Find(QStringLiteral("VERSION")))
        version->SetAttributes(version->Attributes() & ~TEPropertyAttributes(ZaVAttr::Editable));
}

void TSysInit::WriteSettings()
{
    WriteSystemSettings(this, QStringLiteral("\\SYSTEM\\%1").arg(Name()));
}

TFormats::TFormats(TExploreObject *parent) : TSystem(parent)
{
    SetCapabilities(kCfgContainerOps);
    SetName(LoadStr(StrId::Formats));
}

void TFormats::LoadChildren()
{
    New<TSysDate>(this);
    New<TSysTime>(this);
    New<TSysNumber>(this);
    Children()->Sort();
}

TSysEmbedded::TSysEmbedded(TExploreObject *parent, const QString &sectionKey)
    : TSystem(parent), m_sectionKey(sectionKey)
{
}

void TSysEmbedded::LoadProperties()
{
    // For example, TSysDate reads "\SYSTEM\FORMATS\DATE".
    LoadSystemSettings(this, QStringLiteral("\\SYSTEM\\FORMATS\\%1").arg(m_sectionKey));
}

void TSysEmbedded::WriteSettings()
{
    // Written under the node's name ("Date"), read under the section key ("DATE"): the
    // engine matches section names without regard to case.
    WriteSystemSettings(this, QStringLiteral("\\SYSTEM\\FORMATS\\%1").arg(Name()));
}

// Each format leaf passes its section key to TSysEmbedded and takes its display name from the
// string table.
TSysDate::TSysDate(TExploreObject *parent) : TSysEmbedded(parent, QStringLiteral("DATE"))
{
    SetName(LoadStr(StrId::Date));
    MakeLeaf(this, HelpContext::SystemDate);
}

TSysTime::TSysTime(TExploreObject *parent) : TSysEmbedded(parent, QStringLiteral("TIME"))
{
    SetName(LoadStr(StrId::Time));
    MakeLeaf(this, HelpContext::SystemTime);
}

TSysNumber::TSysNumber(TExploreObject *parent) : TSysEmbedded(parent, QStringLiteral("NUMBER"))
{
    SetName(LoadStr(StrId::Number));
    MakeLeaf(this, HelpContext::SystemNumber);
}
