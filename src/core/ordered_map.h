#pragma once

#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <map>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

namespace zarvelo::core {

// A map that keeps its entries in insertion order. Files of a session are listed,
// offered and shown in the order the user picked them, so the maps of the session
// records must not re-sort them; lookups stay logarithmic through a side index.
// Equality ignores the order, as two maps with the same entries are the same state.
//
// Copies share their entries (copy-on-write). A session of thousands of files is copied
// on every state change and kept by every reader of the state, so a copy costs nothing
// and changing one entry never copies the others: it copies at most the list of entry
// pointers, and nothing at all while the map is not shared.
template <typename K, typename V> class OrderedMap
{
public:
    using value_type = std::pair<K, V>;

private:
    using Slot = std::shared_ptr<value_type>;
    using Slots = std::vector<Slot>;
    using Index = std::map<K, std::size_t>;

public:
    // Iteration is read-only: changing a key in place would desynchronise the index.
    // Values change through `at`, `operator[]` or `insert_or_assign`.
    class const_iterator
    {
    public:
        using iterator_category = std::bidirectional_iterator_tag;
        using value_type = OrderedMap::value_type;
        using difference_type = std::ptrdiff_t;
        using pointer = const value_type *;
        using reference = const value_type &;

        const_iterator() = default;
        reference operator*() const { return **m_it; }
        pointer operator->() const { return m_it->get(); }
        const_iterator &operator++()
        {
            ++m_it;
            return *this;
        }
        const_iterator operator++(int)
        {
            auto before = *this;
            ++m_it;
            return before;
        }
        const_iterator &operator--()
        {
            --m_it;
            return *this;
        }
        const_iterator operator--(int)
        {
            auto before = *this;
            --m_it;
            return before;
        }
        bool operator==(const const_iterator &other) const { return m_it == other.m_it; }

    private:
        friend class OrderedMap;
        explicit const_iterator(typename Slots::const_iterator it)
            : m_it(it)
        {}
        typename Slots::const_iterator m_it{};
    };
    using iterator = const_iterator;

    OrderedMap() = default;
    OrderedMap(std::initializer_list<value_type> entries)
    {
        for (const auto &entry : entries)
            insert_or_assign(entry.first, entry.second);
    }

    std::size_t size() const { return m_slots ? m_slots->size() : 0; }
    bool empty() const { return size() == 0; }

    const_iterator begin() const { return const_iterator(entryList().begin()); }
    const_iterator end() const { return const_iterator(entryList().end()); }

    bool contains(const K &key) const { return m_index && m_index->count(key) != 0; }

    const_iterator find(const K &key) const
    {
        if (!m_index)
            return end();
        auto it = m_index->find(key);
        return it == m_index->end() ? end() : const_iterator(entryList().begin() + it->second);
    }

    const V &at(const K &key) const { return (*m_slots)[positionOf(key)]->second; }
    V &at(const K &key) { return ownValue(positionOf(key)); }

    // A new key goes to the end; an existing key keeps its place.
    void insert_or_assign(const K &key, V value)
    {
        if (m_index) {
            if (auto it = m_index->find(key); it != m_index->end()) {
                Slot &slot = ownSlots()[it->second];
                if (slot.use_count() == 1)
                    slot->second = std::move(value);
                else
                    slot = std::make_shared<value_type>(slot->first, std::move(value));
                return;
            }
        }
        append(key, std::move(value));
    }

    V &operator[](const K &key)
    {
        if (m_index) {
            if (auto it = m_index->find(key); it != m_index->end())
                return ownValue(it->second);
        }
        append(key, V{});
        return m_slots->back()->second;
    }

    bool erase(const K &key)
    {
        if (!m_index || !m_index->count(key))
            return false;
        Index &index = ownIndex();
        auto it = index.find(key);
        const std::size_t position = it->second;
        Slots &entries = ownSlots();
        entries.erase(entries.begin() + std::ptrdiff_t(position));
        index.erase(it);
        for (auto &entry : index) {
            if (entry.second > position)
                --entry.second;
        }
        return true;
    }

    void clear()
    {
        m_slots.reset();
        m_index.reset();
    }

    friend bool operator==(const OrderedMap &a, const OrderedMap &b)
    {
        if (a.m_slots == b.m_slots)
            return true;
        if (a.size() != b.size())
            return false;
        if (a.empty())
            return true;
        // Maps that share their index hold the same keys at the same places, so entries
        // pair up by position and shared entries need no comparison.
        if (a.m_index == b.m_index) {
            const Slots &left = *a.m_slots;
            const Slots &right = *b.m_slots;
            for (std::size_t i = 0; i < left.size(); ++i) {
                if (left[i] != right[i] && !(left[i]->second == right[i]->second))
                    return false;
            }
            return true;
        }
        for (const Slot &slot : *a.m_slots) {
            auto it = b.m_index->find(slot->first);
            if (it == b.m_index->end())
                return false;
            const Slot &other = (*b.m_slots)[it->second];
            if (other != slot && !(other->second == slot->second))
                return false;
        }
        return true;
    }

private:
    static const Slots &emptySlots()
    {
        static const Slots none;
        return none;
    }
    const Slots &entryList() const { return m_slots ? *m_slots : emptySlots(); }

    std::size_t positionOf(const K &key) const
    {
        if (m_index) {
            if (auto it = m_index->find(key); it != m_index->end())
                return it->second;
        }
        throw std::out_of_range("OrderedMap::at: no such key");
    }

    // The entry list and the index of this map alone, copied first when shared. Copying
    // the list copies pointers, not entries.
    Slots &ownSlots()
    {
        if (!m_slots)
            m_slots = std::make_shared<Slots>();
        else if (m_slots.use_count() > 1)
            m_slots = std::make_shared<Slots>(*m_slots);
        return *m_slots;
    }
    Index &ownIndex()
    {
        if (!m_index)
            m_index = std::make_shared<Index>();
        else if (m_index.use_count() > 1)
            m_index = std::make_shared<Index>(*m_index);
        return *m_index;
    }
    V &ownValue(std::size_t position)
    {
        Slot &slot = ownSlots()[position];
        if (slot.use_count() > 1)
            slot = std::make_shared<value_type>(*slot);
        return slot->second;
    }

    void append(const K &key, V value)
    {
        ownIndex().emplace(key, size());
        ownSlots().push_back(std::make_shared<value_type>(key, std::move(value)));
    }

    std::shared_ptr<Slots> m_slots;
    std::shared_ptr<Index> m_index;
};

} // namespace zarvelo::core
