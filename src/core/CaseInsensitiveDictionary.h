#pragma once

#include <QHash>
#include <QList>
#include <QString>

/// A dictionary whose text keys compare without regard to case. It keeps the spelling of the key first
/// stored and yields its entries in insertion order, so what it writes out is reproducible.
template <typename V> class CaseInsensitiveDictionary {
public:
    struct Entry {
        QString key;
        V value;
    };

    bool contains(const QString& key) const { return m_index.contains(key.toCaseFolded()); }
    /// The same for a key already case-folded (QString::toCaseFolded), sparing the folding.
    bool containsFolded(const QString& foldedKey) const { return m_index.contains(foldedKey); }
    qsizetype size() const { return m_entries.size(); }
    bool isEmpty() const { return m_entries.isEmpty(); }

    /// Stores the value; an existing key keeps its position and first spelling.
    void insert(const QString& key, const V& value) {
        const QString folded = key.toCaseFolded();
        auto it = m_index.constFind(folded);
        if (it != m_index.constEnd()) {
            m_entries[it.value()].value = value;
            return;
        }
        m_index.insert(folded, m_entries.size());
        m_entries.append(Entry{key, value});
    }

    bool remove(const QString& key) {
        auto it = m_index.find(key.toCaseFolded());
        if (it == m_index.end())
            return false;
        const qsizetype pos = it.value();
        m_index.erase(it);
        m_entries.removeAt(pos);
        for (auto i = m_index.begin(); i != m_index.end(); ++i) {
            if (i.value() > pos)
                --i.value();
        }
        return true;
    }

    void clear() {
        m_entries.clear();
        m_index.clear();
    }

    V value(const QString& key, const V& fallback = V()) const {
        auto it = m_index.constFind(key.toCaseFolded());
        return it == m_index.constEnd() ? fallback : m_entries.at(it.value()).value;
    }

    /// Pointer to the stored value, or nullptr; valid until the next insert or remove.
    V* find(const QString& key) {
        auto it = m_index.constFind(key.toCaseFolded());
        return it == m_index.constEnd() ? nullptr : &m_entries[it.value()].value;
    }
    const V* find(const QString& key) const {
        auto it = m_index.constFind(key.toCaseFolded());
        return it == m_index.constEnd() ? nullptr : &m_entries.at(it.value()).value;
    }

    /// The stored spelling of a key, or an empty text.
    QString storedKey(const QString& key) const {
        auto it = m_index.constFind(key.toCaseFolded());
        return it == m_index.constEnd() ? QString() : m_entries.at(it.value()).key;
    }

    const QList<Entry>& entries() const { return m_entries; }
    QList<QString> keys() const {
        QList<QString> k;
        k.reserve(m_entries.size());
        for (const Entry& e : m_entries)
            k.append(e.key);
        return k;
    }

private:
    QList<Entry> m_entries;
    QHash<QString, qsizetype> m_index;
};
