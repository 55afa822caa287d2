/*
 * Produces texts from the compiled table by message id, which is used as an index without a range
 * check. Plain texts, formats and lists read the last form slot, while plurals render every
 * written form and let the plural rule choose.
 */
#include "i18n/catalogue_section.h"

namespace zarvelo::i18n {

namespace {

constexpr int kOther = 5;

// Each param indexes args unchecked, so the caller must pass enough values. The first pass adds up
// the lengths, so the text is built in one allocation.
QString render(const data::Form &form, std::initializer_list<QString> args)
{
    const QString *values = args.begin();
    qsizetype size = 0;
    for (int i = 0; i < form.count; ++i) {
        const data::Segment &segment = form.segments[i];
        size += segment.param < 0 ? segment.length : values[segment.param].size();
    }
    QString result;
    result.reserve(size);
    for (int i = 0; i < form.count; ++i) {
        const data::Segment &segment = form.segments[i];
        if (segment.param < 0)
            result.append(QStringView(segment.text, segment.length));
        else
            result.append(values[segment.param]);
    }
    return result;
}

} // namespace

QString CatalogueSection::messageText(int id) const
{
    const data::Form &form = m_table->messages[id].forms[kOther];
    if (form.count == 0)
        return QString();
    const data::Segment &segment = form.segments[0];
    // The string points into the table, which must therefore outlive it. Only the first segment is
    // read.
    return QString::fromRawData(reinterpret_cast<const QChar *>(segment.text), segment.length);
}

QString CatalogueSection::messageFormat(int id, std::initializer_list<QString> args) const
{
    return render(m_table->messages[id].forms[kOther], args);
}

QString CatalogueSection::messagePlural(int id, qint64 n, std::initializer_list<QString> args) const
{
    const data::Message &message = m_table->messages[id];
    PluralForms forms;
    for (int category = 0; category < 6; ++category) {
        // Forms without segments are not rendered, so the rule can see which ones the language
        // lacks.
        if (message.forms[category].segments)
            forms.forms[category] = render(message.forms[category], args);
    }
    // A rule bound to this catalogue takes precedence over the language's default.
    const PluralRule rule = m_meta->cardinalRule ? *m_meta->cardinalRule
                                                 : defaultCardinalRule(pluralCode(m_meta->locale));
    return rule(n, forms);
}

QStringList CatalogueSection::messageList(int id) const
{
    const data::Form &form = m_table->messages[id].forms[kOther];
    QStringList labels;
    labels.reserve(form.count);
    // Each segment is one entry, copied here unlike in messageText.
    for (int i = 0; i < form.count; ++i)
        labels.append(QString(reinterpret_cast<const QChar *>(form.segments[i].text),
                              form.segments[i].length));
    return labels;
}

} // namespace zarvelo::i18n
