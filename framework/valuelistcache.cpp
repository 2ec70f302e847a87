/*
 * Keeps the cache as a lazily created process-wide singleton, held until Free. Lookups and stores
 * scan the entries in order. Any list an entry lets go of, on a second Store under its key or on
 * Clear, moves to m_retired rather than being destroyed, so pointers handed out earlier stay valid
 * until Free.
 */
#include "framework/valuelistcache.h"

#include "framework/propertyeditor.h"

namespace {

std::unique_ptr<TValueListCache> g_cache;

// Keys are compared without regard to case; keys of different lengths never compare equal.
bool SameKey(const QString &a, const QString &b)
{
    return a.size() == b.size() && (a == b || a.compare(b, Qt::CaseInsensitive) == 0);
}

}  // namespace

TValueListCache &TValueListCache::Instance()
{
    if (!g_cache)
        g_cache = std::make_unique<TValueListCache>();
    return *g_cache;
}

void TValueListCache::Free()
{
    g_cache.reset();
}

TValueListCache::~TValueListCache() = default;

bool TValueListCache::Find(const QString &key, TEStringValues *&list) const
{
    for (const TEntry &e : m_entries) {
        // A hit whose List is null still answers true: "none" was cached for this key.
        if (SameKey(e.Key, key)) {
            list = e.List.get();
            return true;
        }
    }
    list = nullptr;
    return false;
}

TEStringValues *TValueListCache::Store(const QString &key, std::unique_ptr<TEStringValues> list)
{
    // Taken before the move, since list is empty afterwards; null when "none" is stored.
    TEStringValues *stored = list.get();
    for (TEntry &e : m_entries) {
        if (SameKey(e.Key, key)) {
            if (e.List)
                m_retired.push_back(std::move(e.List));
            e.List = std::move(list);
            return stored;
        }
    }
    m_entries.push_back({key, std::move(list)});
    return stored;
}

void TValueListCache::Clear()
{
    for (TEntry &e : m_entries)
        if (e.List)
            m_retired.push_back(std::move(e.List));
    m_entries.clear();
}
