#include "config/cfgeo.h"

#include "config/cfgproperty.h"
#include "config/definitionvalues.h"
#include "databases/nodehelpers.h"

#include "framework/explorelist.h"
#include "framework/property.h"
#include "framework/userinterface.h"
#include "shell/session.h"

namespace {

bool g_restartWarningShown = false;

}  // namespace

bool RestartWarningShown()
{
    return g_restartWarningShown;
}

void SetRestartWarningShown(bool shown)
{
    g_restartWarningShown = shown;
}

void ShowRestartWarningOnce()
{
    if (g_restartWarningShown)
        return;
    ShowMessage(QStringLiteral("Warning"),
                QStringLiteral("All MYR applications must be restarted for changes to take effect."),
                static_cast<TMsgButtons>(TMsgButton::Ok), TMsgIcon::Warning);
    g_restartWarningShown = true;
}

void RevertSettings(TExploreObject *node)
{
    TEProperties *properties = node->Properties();
    if (!properties->Loaded())
        return;
    for (int i = 0; i < properties->Count(); ++i) {
        if (auto *setting = dynamic_cast<TCfgSetting *>(properties->Property(i)))
            setting->Revert();
    }
}

void AttachSettingEditor(TExploreObject *node, TEProperty *property)
{
    if (TEPropertyEditor *values = DefinitionValues(property->Name()))
        property->SetEditor(values);
    else
        node->TExploreObject::AttachEditor(property);
}

TCfgEO::TCfgEO(TExploreObject *parent) : TExploreObject(parent)
{
    SetCapabilities(ZaVOp::Apply | ZaVOp::Cancel);
}

void TCfgEO::WriteSettings() {}

void TCfgEO::DoApply()
{
    switch (EditState()) {
    case ZaVEdit::Modified:
        if (Properties()->ChangedCount() > 0) {
            WriteSettings();
            Session().SaveConfigFile();
            ShowRestartWarningOnce();
        }
        break;
    case ZaVEdit::New:
    case ZaVEdit::Deleted:
        Session().SaveConfigFile();
        break;
    default:
        break;
    }
    TExploreObject::DoApply();
}

void TCfgEO::DoCancel()
{
    RevertSettings(this);
    TExploreObject::DoCancel();
}

void TCfgEO::DoRefresh()
{
    RefreshOpenChildrenOrUnload(this);
    TExploreObject::DoRefresh();
}

void TCfgEO::AttachEditor(TEProperty *property)
{
    if (dynamic_cast<TSystemProperty *>(property))
        AttachSettingEditor(this, property);
}
