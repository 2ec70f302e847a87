#pragma once

// The "Drivers" half of the Configuration tree: "Native" lists the engine's own drivers,
// "ODBC" the ODBC-bridge drivers stored in the configuration file and the virtual ones the
// engine derives from ODBC data sources. A driver node shows and writes the settings of one
// engine driver; New on "ODBC" creates an ODBC-bridge driver with aliases for data sources.

#include "config/cfgeo.h"
#include "config/driverkinds.h"

#include <QSet>
#include <QString>

class TSession;

// The help context of a native driver node by driver name (0 for none).
THelpContext NativeDriverHelpContext(const QString &driver);

// "Drivers", and the common base of "Native" and "ODBC".
class TDrivers : public TCfgEO {
    MYR_EXPLORE_CLASS(TDrivers, TCfgEO)
public:
    explicit TDrivers(TExploreObject *parent);
    void LoadChildren() override;
};

// "Native": the engine's driver types other than ODBC-bridge and OLE DB drivers.
class TNatDrivers : public TDrivers {
    MYR_EXPLORE_CLASS(TNatDrivers, TDrivers)
public:
    explicit TNatDrivers(TExploreObject *parent);
    void LoadChildren() override;
};

// "ODBC": stored and virtual ODBC-bridge drivers; New creates one.
class TODBCDrivers : public TDrivers {
    MYR_EXPLORE_CLASS(TODBCDrivers, TDrivers)
public:
    explicit TODBCDrivers(TExploreObject *parent);
    void LoadChildren() override;
    void DoCreateChild(TExploreObject *&child, const QVariant &argument) override;
};

// One engine driver; its name is the driver's name and so is its type name.
class TDriver : public TExploreObject {
    MYR_EXPLORE_CLASS(TDriver, TExploreObject)
public:
    TDriver(TExploreObject *parent, const QString &name = {},
            THelpContext helpContext = THelpContext::None);

    QString GetTypeName() const override;
    void LoadProperties() override;
    void AttachEditor(TEProperty *property) override;
    void DoApply() override;
    void DoCancel() override;
    // A row for a setting the driver does not have (as a file may hold settings beyond the
    // engine's list), stored into its INIT section by the next apply.
    TEProperty *AddSetting(const QString &name);

private:
    // The engine's spelling of the driver's name in section paths.
    QString SectionName();
    QSet<QString> m_added;  // upper-case names of the rows AddSetting made
};

// An ODBC-bridge driver stored in the configuration file.
class TODBCDriver : public TDriver {
    MYR_EXPLORE_CLASS(TODBCDriver, TDriver)
public:
    TODBCDriver(TExploreObject *parent, const QString &name = {});
    void DoCreateChild(TExploreObject *&child, const QVariant &argument) override;
    void DoDelete() override;
};

// A driver the engine offers for ODBC data sources without storing it.
class TVirtualDriver : public TDriver {
    MYR_EXPLORE_CLASS(TVirtualDriver, TDriver)
public:
    TVirtualDriver(TExploreObject *parent, const QString &name = {});
    void DoCreateChild(TExploreObject *&child, const QVariant &argument) override;
};
