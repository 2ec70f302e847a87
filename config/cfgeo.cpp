/*
 * Shared behaviour of the Configuration tree's nodes. ApplySettingsNode chooses the work by edit
 * state, writes through a callback, saves the engine's configuration file and defers the restart
 * warning until that save has succeeded. RevertSettings undoes loaded settings on cancel, and
 * refresh reloads the file before rebuilding open children. TCfgEO wires these helpers into apply,
 * cancel, refresh and editor attachment, each ahead of the base class's own step.
 */
#include "config/cfgeo.h"

#include "config/cfgproperty.h"
#include "databases/admincontext.h"
#include "databases/nodehelpers.h"
#include "databases/settingeditor.h"
#include "eobjects/simplevalues.h"

#include "framework/explorelist.h"
#include "framework/property.h"
#include "framework/userinterface.h"
#include "shell/session.h"

void ShowRestartWarningOnce(TAdminContext &context)
{
    if (context.RestartWarningShown())
        return;
    // Only once the change is saved: a batch whose save fails has changed nothing.
    context.EngineSession().AfterSaved([&context] {
        // Checked again inside the callback because several applies can each queue a callback
        // before the first save runs; only the first to run shows the message.
        if (context.RestartWarningShown())
            return;
        ShowMessage(
            context.UI(), QStringLiteral("Warning"),
            QStringLiteral("All MYR applications must be restarted for changes to take effect."),
            static_cast<TMsgButtons>(TMsgButton::Ok), TMsgIcon::Warning);
        context.SetRestartWarningShown(true);
    });
}

void RevertSettings(TExploreObject *node)
{
    TEProperties *properties = node->Properties();
    // A node whose properties were never loaded has nothing to revert.
    if (!properties->Loaded())
        return;
    for (int i = 0; i < properties->Count(); ++i) {
        if (auto *setting = dynamic_cast<TCfgSetting *>(properties->Property(i)))
            setting->Revert();
    }
}

void AttachSettingEditor(TExploreObject *node, TEProperty *property)
{
    if (TEPropertyEditor *values = GetSimpleValues(property->Name()))
        property->SetEditor(values);
    else
        node->TExploreObject::AttachEditor(property);
    AttachNumberEditor(property);
}

void ApplySettingsNode(TExploreObject *node, const std::function<void()> &write,
                       const std::function<void()> &remove)
{
    TAdminContext &context = TAdminContext::Of(*node);
    switch (node->EditState()) {
    case ZaVEdit::Modified:
        // A modified node with no changed settings writes nothing, saves nothing and shows no
        // warning.
        if (node->Properties()->ChangedCount() > 0) {
            write();
            context.EngineSession().SaveConfigFile();
            ShowRestartWarningOnce(context);
        }
        break;
    case ZaVEdit::Deleted:
        if (remove)
            remove();
        context.EngineSession().SaveConfigFile();
        break;
    case ZaVEdit::New:
        context.EngineSession().SaveConfigFile();
        break;
    default:
        break;
    }
}

TCfgEO::TCfgEO(TExploreObject *parent) : TExploreObject(parent)
{
    SetCapabilities(ZaVOp::Apply | ZaVOp::Cancel);
}

void TCfgEO::WriteSettings()
{
}

void TCfgEO::DoApply()
{
    // System leaf nodes override WriteSettings. With no remove callback, a deleted TCfgEO only
    // saves the file.
    ApplySettingsNode(this, [this] { WriteSettings(); }, {});
    TExploreObject::DoApply();
}

void TCfgEO::DoCancel()
{
    RevertSettings(this);
    TExploreObject::DoCancel();
}

void TCfgEO::DoRefresh()
{
    EngineSession(*this).ReloadConfigFile();  // another program may have saved the file
    RefreshOpenChildrenOrUnload(this);
    TExploreObject::DoRefresh();
}

void TCfgEO::AttachEditor(TEProperty *property)
{
    // Only system properties get the value-list lookup; this override leaves any other property
    // untouched.
    if (dynamic_cast<TSystemProperty *>(property))
        AttachSettingEditor(this, property);
}
