#pragma once

// The Configuration branch root and its System half: "Configuration" with "Drivers" and
// "System", "System" with "INIT" and "Formats", "Formats" with "Date", "Time" and "Number".
// The leaf nodes show the settings of one engine section each.

#include "config/cfgeo.h"

#include <QString>

class TConfig : public TCfgEO {
    MYR_EXPLORE_CLASS(TConfig, TCfgEO)
public:
    explicit TConfig(TExploreObject *parent);
    void LoadChildren() override;
    // "Drivers and System".
    QString GetStatusText() override;
};

class TSystem : public TCfgEO {
    MYR_EXPLORE_CLASS(TSystem, TCfgEO)
public:
    explicit TSystem(TExploreObject *parent);
    // A row for a setting the section does not have (as a file may hold settings beyond the
    // engine's list), stored by the next apply.
    TEProperty *AddSetting(const QString &name);
};

// "System".
class TSys : public TSystem {
    MYR_EXPLORE_CLASS(TSys, TSystem)
public:
    explicit TSys(TExploreObject *parent);
    void LoadChildren() override;
};

// "INIT": the engine-wide settings.
class TSysInit : public TSystem {
    MYR_EXPLORE_CLASS(TSysInit, TSystem)
public:
    explicit TSysInit(TExploreObject *parent);
    void LoadProperties() override;

protected:
    void WriteSettings() override;
};

// "Formats".
class TFormats : public TSystem {
    MYR_EXPLORE_CLASS(TFormats, TSystem)
public:
    explicit TFormats(TExploreObject *parent);
    void LoadChildren() override;
};

// A format node: the settings of the section \SYSTEM\FORMATS\<SectionKey>.
class TSysEmbedded : public TSystem {
    MYR_EXPLORE_CLASS(TSysEmbedded, TSystem)
public:
    TSysEmbedded(TExploreObject *parent, const QString &sectionKey = {});
    const QString &SectionKey() const { return m_sectionKey; }
    void LoadProperties() override;

protected:
    void WriteSettings() override;

private:
    QString m_sectionKey;
};

class TSysDate : public TSysEmbedded {
    MYR_EXPLORE_CLASS(TSysDate, TSysEmbedded)
public:
    explicit TSysDate(TExploreObject *parent);
};

class TSysTime : public TSysEmbedded {
    MYR_EXPLORE_CLASS(TSysTime, TSysEmbedded)
public:
    explicit TSysTime(TExploreObject *parent);
};

class TSysNumber : public TSysEmbedded {
    MYR_EXPLORE_CLASS(TSysNumber, TSysEmbedded)
public:
    explicit TSysNumber(TExploreObject *parent);
};
