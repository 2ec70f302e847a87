/*
 * Keeps one process-wide language-driver list, created on first access and filled from the
 * engine's enumeration by FillLanguageDrivers, which the value classes call before reading it. The
 * list is built in a local copy and assigned at the end, so readers never see it half-filled.
 * LANGDRIVER rows translate between symbolic names and descriptions through it. The other classes
 * offer fixed value lists, some chosen by the owner node's name or its LEVEL and DLL32 rows, and
 * failed checks are reported through CannotHaveValue.
 */
#include "config/langdrivers.h"

#include "framework/exploreobject.h"
#include "framework/userinterface.h"
#include "shell/enginetable.h"

#include <array>
#include <memory>

namespace {

// Descriptions and symbolic names are read into buffers of 20 characters.
constexpr uint16_t kLdTextSize = 21;
constexpr quint16 kLdTypeDBase = DBILDTYPE_DBASE;
constexpr quint16 kLdTypeFoxPro = DBILDTYPE_FOXPRO;

// Created on demand by LdList and destroyed by FreeLanguageDrivers; the next LdList call creates a
// new empty list.
std::unique_ptr<QList<TLdEntry>> g_languageDrivers;

QList<TLdEntry> &LdList()
{
    if (!g_languageDrivers)
        g_languageDrivers = std::make_unique<QList<TLdEntry>>();
    return *g_languageDrivers;
}

// Adds an entry at its sorted place unless its description is already there (letter case
// ignored).
void AddSorted(QList<TLdEntry> &list, const TLdEntry &entry)
{
    // Linear scan for the first description that sorts after the new one; for example "b" into
    // ("", "a", "c") stops at "c" and is inserted at index 2. An equal description ends the call
    // without inserting.
    qsizetype at = 0;
    for (; at < list.size(); ++at) {
        const int order = list[at].Description.compare(entry.Description, Qt::CaseInsensitive);
        if (order == 0)
            return;
        if (order > 0)
            break;
    }
    list.insert(at, entry);
}

QString LdText(DBIResult (*read)(hDBILd, char *, uint16_t), hDBILd ld)
{
    // The reader gets the whole 21-character buffer and the last byte is zeroed afterwards, so the
    // text ends even when every byte was filled; a failed read yields an empty text.
    std::array<char, kLdTextSize> buffer{};
    if (read(ld, buffer.data(), uint16_t(buffer.size())) != DBIERR_NONE)
        return {};
    buffer.back() = '\0';
    return QString::fromUtf8(buffer.data());
}

// The first entry whose description equals text without regard to case, or null.
const TLdEntry *FindDescription(const QString &text)
{
    for (const TLdEntry &entry : LdList())
        if (entry.Description.compare(text, Qt::CaseInsensitive) == 0)
            return &entry;
    return nullptr;
}

TZaVErrorPtr CannotHaveValue(TEProperty *property, const QString &text)
{
    return MakeZaVErrorFmt(QString::fromLatin1(ZaVText::CannotHaveValue),
                           {property->GetDisplayName(), text});
}

void OfferDescriptionsOfTypes(const TValueCallback &callback)
{
    FillLanguageDrivers();
    const QList<TLdEntry> list = LdList();
    for (const TLdEntry &entry : list) {
        if (entry.Driver.TypeCode == kLdTypeDBase || entry.Driver.TypeCode == kLdTypeFoxPro)
            callback(entry.Description);
    }
}

void OfferAll(std::initializer_list<const char *> values, const TValueCallback &callback)
{
    for (const char *value : values)
        callback(QString::fromLatin1(value));
}

// The text of the owner node's property of that name: the first one, or the last one when
// last is set; nullopt when the node has none.
std::optional<QString> OwnerSetting(TEProperty *property, const QString &name, bool last)
{
    TExploreObject *owner = property->OwnerObject();
    if (!owner)
        return std::nullopt;
    TEProperties *properties = owner->Properties();
    std::optional<QString> found;
    for (int i = 0; i < properties->Count(); ++i) {
        TEProperty *candidate = properties->Property(i);
        if (!candidate || candidate->Name() != name)
            continue;
        // Each match overwrites found, so with last set the final match remains; without it the
        // loop stops at the first.
        found = ValueToText(candidate->GetValue());
        if (!last)
            break;
    }
    return found;
}

}  // namespace

const QList<TLdEntry> &LanguageDrivers()
{
    return LdList();
}

void FillLanguageDrivers()
{
    QList<TLdEntry> &list = LdList();
    // A nonempty list counts as filled. Even when the enumeration fails the list ends up holding
    // the empty entry, so the engine is not asked again until FreeLanguageDrivers.
    if (!list.isEmpty())
        return;
    TWaitCursor wait;
    QList<TLdEntry> filled;
    // The empty entry sorts before every other description and so stays first; a driver whose
    // description is also empty is then dropped as a duplicate.
    filled.append(TLdEntry{});
    hDBILdList handle = nullptr;
    if (myr::dbi::DbiOpenLdList(&handle) == DBIERR_NONE && handle) {
        hDBILd ld = nullptr;
        while (myr::dbi::DbiGetNextLd(handle, &ld) == DBIERR_NONE && ld) {
            TLdEntry entry;
            entry.Description = LdText(myr::dbi::DbiGetLdDesc, ld);
            entry.Driver.Name = LdText(myr::dbi::DbiGetLdName, ld);
            // A failed type read leaves TypeCode at 0.
            uint16_t type = 0;
            if (myr::dbi::DbiGetLdType(ld, &type) == DBIERR_NONE)
                entry.Driver.TypeCode = type;
            AddSorted(filled, entry);
        }
        myr::dbi::DbiCloseLdList(handle);
    }
    list = filled;
}

void FreeLanguageDrivers()
{
    g_languageDrivers.reset();
}

QString TRVLangDr::GetText(TEProperty *property, int)
{
    // An empty stored name shows as empty without reading the list; a name with no entry is shown
    // as stored.
    const QString stored = ::ValueToText(property->GetValue());
    if (stored.isEmpty())
        return {};
    FillLanguageDrivers();
    for (const TLdEntry &entry : LdList()) {
        if (entry.Driver.Name == stored)
            return entry.Description;
    }
    return stored;
}

void TRVLangDr::SetText(TEProperty *property, int, const QString &text)
{
    FillLanguageDrivers();
    const TLdEntry *entry = FindDescription(text);
    // A text matching a description is stored as that driver's symbolic name; any other text is
    // stored as typed and left for Check to refuse.
    property->SetValueChecked(TextToValue(entry ? entry->Driver.Name : text));
}

TZaVErrorPtr TRVLangDr::Check(TEProperty *property)
{
    // Before the list has been read, no text is refused.
    if (LdList().isEmpty())
        return nullptr;
    const QString text = property->GetText(1);
    if (FindDescription(text))
        return nullptr;
    return CannotHaveValue(property, text);
}

void TRVLangDriver::GetValues(TEProperty *, const TValueCallback &callback)
{
    FillLanguageDrivers();
    const QList<TLdEntry> list = LdList();
    for (const TLdEntry &entry : list)
        callback(entry.Description);
}

void TRVdBaseLangDriver::GetValues(TEProperty *, const TValueCallback &callback)
{
    OfferDescriptionsOfTypes(callback);
}

void TRVFoxProLangDriver::GetValues(TEProperty *, const TValueCallback &callback)
{
    OfferDescriptionsOfTypes(callback);
}

void TRVLevel::GetValues(TEProperty *property, const TValueCallback &callback)
{
    const TExploreObject *owner = property->OwnerObject();
    // Chooses by the owner node's name; with no owner, or any other driver name, nothing is
    // offered.
    const QString driver = owner ? owner->Name() : QString();
    if (driver == QLatin1String("PARADOX") || driver == QLatin1String("DBASE"))
        OfferAll({"3", "4", "5", "7"}, callback);
    else if (driver == QLatin1String("FOXPRO"))
        OfferAll({"25"}, callback);
}

void TRVBlockSize::GetValues(TEProperty *property, const TValueCallback &callback)
{
    constexpr int kDefaultLevel = 4;
    constexpr int kLargeBlocksLevel = 5;
    int level = kDefaultLevel;
    // The owner's last LEVEL row decides; for example LEVEL " 7 " trims to 7, so five sizes are
    // offered, while no LEVEL row keeps level 4 and three sizes. A text that is no integer throws
    // instead.
    if (const std::optional<QString> text = OwnerSetting(property, QStringLiteral("LEVEL"), true)) {
        bool ok = false;
        level = text->trimmed().toInt(&ok);
        if (!ok)
            throw EZaVError(QStringLiteral("'%1' is not a valid integer value").arg(*text));
    }
    OfferAll({"1024", "2048", "4096"}, callback);
    if (level >= kLargeBlocksLevel)
        OfferAll({"16384", "32768"}, callback);
}

void TRVDll32::GetValues(TEProperty *, const TValueCallback &callback)
{
    const TDll32Pair pair = Pair();
    OfferAll({pair.First, pair.Second}, callback);
}

TZaVErrorPtr TRVDll32::Check(TEProperty *property)
{
    const TDll32Pair pair = Pair();
    const QString value = ::ValueToText(property->GetValue());
    // The stored value must equal one of the subclass's two names with exact letter case.
    if (value == QLatin1String(pair.First) || value == QLatin1String(pair.Second))
        return nullptr;
    return CannotHaveValue(property, property->GetText(1));
}

TDll32Pair TRVSybaseDll32::Pair() const
{
    return {"LNKSYB32.DLL", "LNKSSC32.DLL"};
}

TDll32Pair TRVAccessDll32::Pair() const
{
    return {"VKDAO32.DLL", "VKDA3532.DLL"};
}

TDll32Pair TRVOracleDll32::Pair() const
{
    return {"LNKORA32.DLL", "LNKORA8.DLL"};
}

TDll32Pair TRVInformixDll32::Pair() const
{
    return {"LNKINF32.DLL", "LNKINF9.DLL"};
}

TDll32Pair TRVDB2Dll32::Pair() const
{
    return {"LNKDB232.DLL", "LNKDB2V5.DLL"};
}

void TRVVendorInit::GetValues(TEProperty *property, const TValueCallback &callback)
{
    // A node without DLL32 is offered the libraries of the older links.
    if (OwnerSetting(property, QStringLiteral("DLL32"), false) == QStringLiteral("LNKORA8.DLL"))
        OfferAll({"OCI.DLL"}, callback);
    else
        OfferAll({"MTXOCI.DLL", "ORA73.DLL"}, callback);
}
