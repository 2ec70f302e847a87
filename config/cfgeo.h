#pragma once

// TCfgEO: the base of the Configuration tree's nodes. It applies a System node's settings by
// merge-writing them into the engine and saving the configuration file, reverts them on
// cancel, rebuilds its children from the engine on refresh, and attaches the definition
// text's value lists to settings before the registered editors.

#include "framework/exploreobject.h"

#include <functional>

class TAdminContext;

// What every container of the Configuration tree offers (Configuration, Drivers, System,
// Formats and the driver branches).
constexpr TOperationSet kCfgContainerOps = ZaVOp::Apply | ZaVOp::Cancel | ZaVOp::Refresh;

class TCfgEO : public TExploreObject {
    MYR_EXPLORE_CLASS(TCfgEO, TExploreObject)
public:
    explicit TCfgEO(TExploreObject *parent);

    void DoApply() override;
    void DoCancel() override;
    void DoRefresh() override;
    void AttachEditor(TEProperty *property) override;

protected:
    // Writes the node's changed settings into the engine (System leaf nodes); nothing here.
    virtual void WriteSettings();
};

// Shows "All MYR applications must be restarted..." unless the context's run showed it before.
void ShowRestartWarningOnce(TAdminContext &context);

// The own part of applying a settings node, by its edit state: a modified node with changed
// settings writes them, saves the configuration file and shows the restart warning once; a
// deleted node is removed (when remove is given) and saved; a new node is saved.
void ApplySettingsNode(TExploreObject *node, const std::function<void()> &write,
                       const std::function<void()> &remove);

// Reverts every setting of node to the value it was loaded with.
void RevertSettings(TExploreObject *node);

// The definition text's value list for a setting name, else the registered editors of node.
void AttachSettingEditor(TExploreObject *node, TEProperty *property);
