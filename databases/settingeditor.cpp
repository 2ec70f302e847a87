/*
 * Builds number editors for engine settings, asking the engine once per setting name for its range
 * and keeping the answer for the process. The check runs against that range, and stored text loses
 * its surrounding blanks.
 */
#include "databases/settingeditor.h"

#include "framework/texthelpers.h"
#include "shell/enginestrings.h"
#include "shell/enginetable.h"

#include <QHash>

#include <memory>

namespace {

// The settings asked about so far, by upper-case name; null for those that take no number.
QHash<QString, std::shared_ptr<TENumberValue>> &NumberEditors()
{
    // Entries are never removed. Their shared pointers keep each editor alive while properties
    // hold its raw pointer.
    static QHash<QString, std::shared_ptr<TENumberValue>> editors;
    return editors;
}

}  // namespace

TZaVErrorPtr TENumberValue::Check(TEProperty *property)
{
    const QString text = ::ValueToText(property->GetValue()).trimmed();
    // An empty value clears the setting and always passes.
    if (text.isEmpty())
        return nullptr;
    bool whole = false;
    const qint64 number = text.toLongLong(&whole);
    // Text such as "12a" or "1.5" is not whole. With a range of 1 to 100, "250" is whole but out
    // of range, so it fails too.
    if (whole && number >= m_min && number <= m_max)
        return nullptr;
    return MakeZaVError(QStringLiteral("%1 takes a whole number from %2 to %3; \"%4\" is not one")
                            .arg(property->GetDisplayName())
                            .arg(m_min)
                            .arg(m_max)
                            .arg(text));
}

void TENumberValue::SetText(TEProperty *property, int level, const QString &text)
{
    // Trims the text so that " 42 " is stored as "42".
    TEPropertyEditor::SetText(property, level, text.trimmed());
}

TENumberValue *NumberEditor(const QString &settingName)
{
    // The upper-case key makes "Max Rows" and "MAX ROWS" share one entry.
    const QString key = settingName.toUpper();
    QHash<QString, std::shared_ptr<TENumberValue>> &editors = NumberEditors();
    if (auto known = editors.constFind(key); known != editors.constEnd())
        return known->get();
    const std::string name = myr::ToEngine(settingName);
    int64_t min = 0;
    int64_t max = 0;
    const DBIResult result = myr::dbi::DbiGetParamRange(nullptr, name.c_str(), &min, &max);
    // Other errors are not cached.
    if (result != DBIERR_NONE && result != DBIERR_NODESCRIPTION)
        return nullptr;  // the engine could not tell: asked again next time
    std::shared_ptr<TENumberValue> editor;
    if (result == DBIERR_NONE)
        editor = std::make_shared<TENumberValue>(min, max);
    // DBIERR_NODESCRIPTION caches a null editor, so a setting without a number range is asked
    // about only once.
    editors.insert(key, editor);
    return editor.get();
}

void AttachNumberEditor(TEProperty *property)
{
    // A property that already has an editor keeps it.
    if (property->GetEditor())
        return;
    if (TENumberValue *number = NumberEditor(property->Name()))
        property->SetEditor(number);
}
