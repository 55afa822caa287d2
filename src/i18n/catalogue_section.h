#pragma once

#include "i18n/catalogue_data.h"
#include "i18n/locale_texts_meta.h"

#include <QString>
#include <QStringList>

#include <initializer_list>
#include <memory>

namespace zarvelo::i18n {

// Base of every section of a catalogue. A section reads its language's compiled table
// and the catalogue's metadata (for the plural rule); it owns its nested sections,
// each built on its first read.
class CatalogueSection
{
public:
    CatalogueSection(const data::LanguageTable *table, std::shared_ptr<const LocaleTextsMeta> meta)
        : m_table(table)
        , m_meta(std::move(meta))
    {}
    CatalogueSection(const CatalogueSection &) = delete;
    CatalogueSection &operator=(const CatalogueSection &) = delete;
    virtual ~CatalogueSection() = default;

protected:
    // A plain text; refers to the compiled text without copying it.
    QString messageText(int id) const;
    QString messageFormat(int id, std::initializer_list<QString> args) const;
    QString messagePlural(int id, qint64 n, std::initializer_list<QString> args) const;
    QStringList messageList(int id) const;

    template <typename Section> const Section &nestedSection(std::unique_ptr<Section> &slot) const
    {
        if (!slot)
            slot = std::make_unique<Section>(m_table, m_meta);
        return *slot;
    }

    const data::LanguageTable *m_table;
    std::shared_ptr<const LocaleTextsMeta> m_meta;
};

} // namespace zarvelo::i18n
