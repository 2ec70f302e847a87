#pragma once

// The process-wide cache of value lists read from the definition text: one entry per key (the
// owner's type name, ":", the setting name, ":Values"; compared without regard to case), holding
// a value list or "none", so the definition text is asked once per setting. The cache owns the
// lists.

#include <QString>

#include <memory>
#include <vector>

class TEStringValues;

class TValueListCache {
public:
    // The cache, created on first use.
    static TValueListCache &Instance();
    // Frees the cache and every list it ever held (unit finalization).
    static void Free();

    // True when key is cached; list receives its list (null for "none").
    bool Find(const QString &key, TEStringValues *&list) const;
    // Caches list (null: "none") under key and returns it.
    TEStringValues *Store(const QString &key, std::unique_ptr<TEStringValues> list);
    // Forgets every entry, so the next lookups read the definition text again.
    void Clear();
    int Count() const { return int(m_entries.size()); }

    ~TValueListCache();

private:
    struct TEntry {
        QString Key;
        std::unique_ptr<TEStringValues> List;
    };
    std::vector<TEntry> m_entries;
    // Lists of cleared entries. Properties hold their value list as a plain editor pointer and
    // some of them (nodes that were not refreshed, or a refresh that failed half-way) may still
    // point at a list after a clear; so a cleared list lives on until the cache itself is freed.
    std::vector<std::unique_ptr<TEStringValues>> m_retired;
};
