#pragma once

// The properties of the Configuration tree: the identity row and the setting rows of driver
// nodes and System nodes. A setting is built from one configuration entry (NAME=VALUE); its
// description comes from the engine; CollectValues turns a node's properties back into the
// lines the engine merge-writes.

#include "framework/property.h"

#include <QString>
#include <QStringList>

#include <optional>

class TExploreObject;

// The first property of every driver node: "Identity", shown as "mytitle", read-only.
class TDriverIdentity : public TEProperty {
public:
    explicit TDriverIdentity(TEPropertyDefs *owner);
};

// A setting row: built from one configuration entry (NAME=VALUE), editable, and able to go
// back to the value it was loaded with (or last applied).
class TCfgSetting : public TEProperty {
public:
    TCfgSetting(TEPropertyDefs *owner, const QString &entry);
    // Stores the loaded (or last applied) value again, as loaded, not as an edit.
    void Revert();
    // The applied value becomes the one Revert goes back to.
    void Commit() override;

private:
    QVariant m_stored;
};

// One setting of a driver node.
class TDriverProperty : public TCfgSetting {
public:
    TDriverProperty(TEPropertyDefs *owner, const QString &entry);
    // The engine's description, looked up under the driver's INIT, open or template section.
    QString GetDescription() override;
};

// The first property of every System leaf node (INIT, Date, Time, Number).
class TSystemIdentity : public TEProperty {
public:
    explicit TSystemIdentity(TEPropertyDefs *owner);
};

// One setting of a System node.
class TSystemProperty : public TCfgSetting {
public:
    TSystemProperty(TEPropertyDefs *owner, const QString &entry);
    // The engine's description under \SYSTEM\FORMATS\<SECTION>, else \SYSTEM\<section>.
    QString GetDescription() override;
};

// Lines NAME=VALUE of every property of the node, identity included; an empty value gives
// NAME= so that the engine clears the setting.
QStringList CollectValues(TExploreObject *node);
// The same for the properties the user changed only: applying them leaves every other setting
// as the engine holds it (another program may have saved it since the node was read).
QStringList CollectChangedValues(TExploreObject *node);

// Sets the line of name in lines: replaces an existing one (names compared without regard to
// case), removes it for an empty value, appends it otherwise.
void SetValueLine(QStringList &lines, const QString &name, const QString &value);
