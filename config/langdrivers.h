#pragma once

// Language drivers and the settings with a small fixed set of values. The language-driver
// list is read from the engine once per run; LANGDRIVER rows show a driver's description and
// store its symbolic name. LEVEL, BLOCK SIZE, DLL32 and VENDOR INIT offer fixed lists; a DLL32
// value outside its list, and a LANGDRIVER text that names no language driver, fail the check.

#include "framework/propertyeditor.h"

#include <QList>
#include <QString>
#include <QStringList>

// One language driver: the symbolic name the configuration stores and the engine's type code.
struct TLdObj {
    QString Name;
    quint16 TypeCode = 0;
};

// One entry of the language-driver list: the description the user sees and its driver.
struct TLdEntry {
    QString Description;
    TLdObj Driver;
};

// The process's language-driver list, sorted by description without regard to case, each
// description once, the empty entry first. Filled from the engine on first need (with the
// wait cursor); empty until then.
const QList<TLdEntry> &LanguageDrivers();
// Fills the list when it is still empty.
void FillLanguageDrivers();
// Empties the list (unit finalisation); the next need reads the engine again.
void FreeLanguageDrivers();

// LANGDRIVER of any node: converts between the stored symbolic name and the description shown,
// and refuses a text that is no description of the list once the list has been read.
class TRVLangDr : public TERegisteredValues {
public:
    using TERegisteredValues::TERegisteredValues;
    QString GetText(TEProperty *property, int level) override;
    void SetText(TEProperty *property, int level, const QString &text) override;
    TZaVErrorPtr Check(TEProperty *property) override;
};

// Every description, the empty one first.
class TRVLangDriver : public TRVLangDr {
public:
    using TRVLangDr::TRVLangDr;
    void GetValues(TEProperty *property, const TValueCallback &callback) override;
};

// The descriptions of the dBASE- and FoxPro-compatible drivers (type codes 2 and 18).
class TRVdBaseLangDriver : public TRVLangDr {
public:
    using TRVLangDr::TRVLangDr;
    void GetValues(TEProperty *property, const TValueCallback &callback) override;
};

// The same list as TRVdBaseLangDriver.
class TRVFoxProLangDriver : public TRVLangDr {
public:
    using TRVLangDr::TRVLangDr;
    void GetValues(TEProperty *property, const TValueCallback &callback) override;
};

// LEVEL of a driver: 3, 4, 5, 7 for PARADOX and DBASE, 25 for FOXPRO, nothing otherwise.
class TRVLevel : public TERegisteredValues {
public:
    using TERegisteredValues::TERegisteredValues;
    void GetValues(TEProperty *property, const TValueCallback &callback) override;
};

// BLOCK SIZE of PARADOX: 1024, 2048, 4096, and 16384, 32768 from level 5 on.
class TRVBlockSize : public TERegisteredValues {
public:
    using TERegisteredValues::TERegisteredValues;
    void GetValues(TEProperty *property, const TValueCallback &callback) override;
};

// DLL32 of the SQL links: exactly one of two client libraries (letter case counts). Each link
// has a class of its own that names its pair.
struct TDll32Pair {
    const char *First;
    const char *Second;
};
class TRVDll32 : public TERegisteredValues {
public:
    using TERegisteredValues::TERegisteredValues;
    void GetValues(TEProperty *property, const TValueCallback &callback) override;
    TZaVErrorPtr Check(TEProperty *property) override;

protected:
    virtual TDll32Pair Pair() const = 0;
};
class TRVSybaseDll32 : public TRVDll32 {
public:
    using TRVDll32::TRVDll32;

protected:
    TDll32Pair Pair() const override;
};
class TRVAccessDll32 : public TRVDll32 {
public:
    using TRVDll32::TRVDll32;

protected:
    TDll32Pair Pair() const override;
};
class TRVOracleDll32 : public TRVDll32 {
public:
    using TRVDll32::TRVDll32;

protected:
    TDll32Pair Pair() const override;
};
class TRVInformixDll32 : public TRVDll32 {
public:
    using TRVDll32::TRVDll32;

protected:
    TDll32Pair Pair() const override;
};
class TRVDB2Dll32 : public TRVDll32 {
public:
    using TRVDll32::TRVDll32;

protected:
    TDll32Pair Pair() const override;
};

// VENDOR INIT of ORACLE: OCI.DLL for the LNKORA8.DLL link, else MTXOCI.DLL and ORA73.DLL.
class TRVVendorInit : public TERegisteredValues {
public:
    using TERegisteredValues::TERegisteredValues;
    void GetValues(TEProperty *property, const TValueCallback &callback) override;
};
