#pragma once

#include <algorithm>
#include <initializer_list>
#include <map>
#include <stdexcept>
#include <utility>
#include <vector>

namespace zarvelo::core {

// A map that keeps its entries in insertion order. Files of a session are listed,
// offered and shown in the order the user picked them, so the maps of the session
// records must not re-sort them; lookups stay logarithmic through a side index.
// Equality ignores the order, as two maps with the same entries are the same state.
template <typename K, typename V>
class OrderedMap
{
public:
    using value_type = std::pair<K, V>;
    // Iteration is read-only: changing a key in place would desynchronise the index.
    // Values change through `at`, `operator[]` or `insert_or_assign`.
    using const_iterator = typename std::vector<value_type>::const_iterator;
    using iterator = const_iterator;

    OrderedMap() = default;
    OrderedMap(std::initializer_list<value_type> entries)
    {
        for (const auto &entry : entries)
            insert_or_assign(entry.first, entry.second);
    }

    std::size_t size() const { return m_entries.size(); }
    bool empty() const { return m_entries.empty(); }

    const_iterator begin() const { return m_entries.begin(); }
    const_iterator end() const { return m_entries.end(); }

    bool contains(const K &key) const { return m_index.count(key) != 0; }

    const_iterator find(const K &key) const
    {
        auto it = m_index.find(key);
        return it == m_index.end() ? m_entries.end() : m_entries.begin() + it->second;
    }

    const V &at(const K &key) const
    {
        auto it = m_index.find(key);
        if (it == m_index.end())
            throw std::out_of_range("OrderedMap::at: no such key");
        return m_entries[it->second].second;
    }
    V &at(const K &key)
    {
        return const_cast<V &>(std::as_const(*this).at(key));
    }

    // A new key goes to the end; an existing key keeps its place.
    void insert_or_assign(const K &key, V value)
    {
        if (auto it = m_index.find(key); it != m_index.end()) {
            m_entries[it->second].second = std::move(value);
            return;
        }
        m_index.emplace(key, m_entries.size());
        m_entries.emplace_back(key, std::move(value));
    }

    V &operator[](const K &key)
    {
        if (auto it = m_index.find(key); it != m_index.end())
            return m_entries[it->second].second;
        insert_or_assign(key, V{});
        return m_entries.back().second;
    }

    bool erase(const K &key)
    {
        auto it = m_index.find(key);
        if (it == m_index.end())
            return false;
        const std::size_t position = it->second;
        m_entries.erase(m_entries.begin() + position);
        m_index.erase(it);
        for (auto &entry : m_index) {
            if (entry.second > position)
                --entry.second;
        }
        return true;
    }

    void clear()
    {
        m_entries.clear();
        m_index.clear();
    }

    friend bool operator==(const OrderedMap &a, const OrderedMap &b)
    {
        if (a.size() != b.size())
            return false;
        return std::all_of(a.m_entries.begin(), a.m_entries.end(), [&b](const value_type &entry) {
            auto it = b.find(entry.first);
            return it != b.end() && it->second == entry.second;
        });
    }

private:
    std::vector<value_type> m_entries;
    std::map<K, std::size_t> m_index;
};

} // namespace zarvelo::core
