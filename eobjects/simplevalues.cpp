/*
 * Each setting's value list is read from the definition entry "<setting>:Values" and cached per
 * root type. The list is either closed to its words or open. Check accepts an empty or listed
 * value on a closed list. SetText stores the list's own spelling, and a FALSE/TRUE list also takes
 * YES/ON and NO/OFF.
 */
#include "eobjects/simplevalues.h"

#include "eobjects/eroot.h"
#include "framework/errors.h"
#include "framework/mdmanager.h"
#include "framework/property.h"
#include "framework/texthelpers.h"
#include "framework/valuelistcache.h"

namespace {

// One level of surrounding double quotes removed.
QString StripQuotes(const QString &text)
{
    if (text.size() >= 2 && text.startsWith(u'"') && text.endsWith(u'"'))
        return text.mid(1, text.size() - 2);
    return text;
}

QString CleanItem(const QString &item)
{
    // In items with "=", only the value part loses its quotes; the name part is kept.
    if (!item.contains(u'='))
        return StripQuotes(item);
    return NamePart(item) + u'=' + StripQuotes(ValuePart(item));
}

}  // namespace

int TESimpleValues::IndexOfWord(const QString &text) const
{
    // Words of another length never compare equal without regard to case.
    const QStringList &words = Values();
    for (int i = 0; i < words.size(); ++i)
        if (words[i].size() == text.size() && words[i].compare(text, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

TZaVErrorPtr TESimpleValues::Check(TEProperty *property)
{
    if (m_open)
        return nullptr;
    const QString text = ::ValueToText(property->GetValue());
    if (text.isEmpty() || IndexOfWord(text) >= 0)
        return nullptr;
    return MakeZaVErrorFmt(QString::fromLatin1(ZaVText::CannotHaveValue),
                           {property->GetDisplayName(), text});
}

QString TESimpleValues::ListSpelling(const QString &text) const
{
    if (m_open)
        return text;
    if (const int at = IndexOfWord(text); at >= 0)
        return Values().at(at);
    // YES/ON and NO/OFF are mapped only for a list that is exactly FALSE then TRUE, in that order.
    if (Values() == QStringList{QStringLiteral("FALSE"), QStringLiteral("TRUE")}) {
        for (const char *yes : {"YES", "ON"})
            if (text.compare(QLatin1String(yes), Qt::CaseInsensitive) == 0)
                return QStringLiteral("TRUE");
        for (const char *no : {"NO", "OFF"})
            if (text.compare(QLatin1String(no), Qt::CaseInsensitive) == 0)
                return QStringLiteral("FALSE");
    }
    return text;
}

void TESimpleValues::SetText(TEProperty *property, int level, const QString &text)
{
    TEStringValues::SetText(property, level, ListSpelling(text));
}

TESimpleValues *GetSimpleValues(const QString &settingName, TSimpleValuesFactory create,
                                const TERoot *owner)
{
    const QString definitionKey = settingName + QStringLiteral(":Values");
    // The root's type name leads the key, so root types can hold different lists for one setting.
    // A setting "X" without an owner gives the key ":X:Values".
    const QString key = (owner ? owner->GetTypeName() : QString()) + u':' + definitionKey;
    TValueListCache &cache = TValueListCache::Instance();
    TEStringValues *cached = nullptr;
    if (cache.Find(key, cached))
        return static_cast<TESimpleValues *>(cached);

    QStringList items = GetManager().GetList(owner, definitionKey);
    if (items.isEmpty()) {
        // A missing list is stored as nullptr under its key as well.
        cache.Store(key, nullptr);
        return nullptr;
    }
    const QString marker = items.takeFirst();
    static const QStringList markers{QStringLiteral("Closed"), QStringLiteral("Open")};
    // The first item is the marker. Empty maps to 0 (closed) and "Open" to 1; a marker not found
    // throws.
    const int kind = marker.isEmpty() ? 0 : IndexOfText(marker, markers, 1);
    if (kind < 0)
        throw EZaVError(NotFoundInListMessage(marker));

    std::unique_ptr<TESimpleValues> list = create ? create() : std::make_unique<TESimpleValues>();
    list->SetOpen(kind == 1);
    for (const QString &item : items)
        list->Values().append(CleanItem(item));
    return static_cast<TESimpleValues *>(cache.Store(key, std::move(list)));
}
