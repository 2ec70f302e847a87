/*
 * Checks names the engine will accept, sorts settings lines, drops or refreshes nodes of the
 * explore tree, and fetches the engine's description of a setting. Each helper stands alone, with
 * no shared state.
 */
#include "databases/nodehelpers.h"

#include "framework/explorelist.h"
#include "framework/exploreobject.h"
#include "framework/texthelpers.h"
#include "platform/codepage.h"
#include "shell/enginetable.h"

#include <QByteArray>

#include <algorithm>

bool IsValidEngineName(const QString &name)
{
    if (name.isEmpty() || name.contains(u':') || name.contains(u'\\') || !IsWellFormedText(name))
        return false;
    // The engine refuses control characters in names as well.
    if (std::any_of(name.cbegin(), name.cend(),
                    [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7F; }))
        return false;
    // The engine counts bytes of its own character set, where a character may take several;
    // an ASCII character takes one.
    if (std::all_of(name.cbegin(), name.cend(), [](QChar c) { return c.unicode() < 0x80; }))
        return name.size() <= kMaxEngineNameLength;
    // Only names with a non-ASCII character count bytes after conversion. toStdString gives UTF-8,
    // where 16 "é" take 32 bytes, over the limit of 31.
    return myr::AnsiToOem(name.toStdString()).size() <= size_t(kMaxEngineNameLength);
}

void DiscardNewObject(TExploreObject *object)
{
    // The object leaves its parent before its creation hold ends and the release frees it.
    object->SetParent(nullptr);
    object->EndBusy(ZaVBusy::Released);  // the creation hold
    object->Release();
}

QStringList SortedByText(QStringList lines)
{
    // A stable sort keeps lines that differ only in case, such as "Path" and "PATH", in their
    // given order.
    std::stable_sort(lines.begin(), lines.end(), [](const QString &a, const QString &b) {
        return a.compare(b, Qt::CaseInsensitive) < 0;
    });
    return lines;
}

void RefreshOpenChildrenOrUnload(TExploreObject *node)
{
    const QList<TExploreObject *> children = node->Children()->Items();
    const bool anyOpen = std::any_of(children.begin(), children.end(),
                                     [](TExploreObject *child) { return child->IsOpen(); });
    // With no child open, the whole list is dropped and rebuilt on the next access.
    if (!anyOpen) {
        node->Children()->Unload();
        return;
    }
    for (TExploreObject *child : children) {
        if (child->EnabledOps() & ZaVOp::Refresh)
            child->Refresh();
    }
}

std::optional<QString> EngineParamDescription(const QString &path, const QString &name)
{
    const QByteArray enginePath = path.toUtf8();
    const QByteArray engineName = name.toUtf8();
    // The engine gets a null session, meaning the current one. Any failure, including
    // DBIERR_NODESCRIPTION, gives nullopt.
    char buffer[256] = {};
    if (myr::dbi::DbiGetParamDesc(nullptr, enginePath.constData(), engineName.constData(), buffer,
                                  sizeof buffer) != DBIERR_NONE)
        return std::nullopt;
    // Terminates the text even if the engine filled all 256 bytes.
    buffer[sizeof buffer - 1] = '\0';
    return QString::fromUtf8(buffer);
}
