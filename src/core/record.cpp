#include "core/record.h"

#include <QLocale>
#include <QRegularExpression>

#include <cmath>

namespace zarvelo::core {

RecordDecodeError::RecordDecodeError(std::string record, std::string key,
                                     const std::string &problem)
    : std::runtime_error(key.empty() ? record + ": " + problem
                                     : record + ": key \"" + key + "\": " + problem)
    , m_record(std::move(record))
    , m_key(std::move(key))
{
}

namespace record_detail {

QString doubleText(double value)
{
    if (std::isfinite(value) && value == std::floor(value) && std::fabs(value) < 1e15)
        return QString::number(value, 'f', 1);
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

QString dateTimeText(const QDateTime &time)
{
    if (!time.isValid())
        return QStringLiteral("null");
    return time.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + QLatin1Char('Z');
}

// Only a time whose UTC year has four digits is written in a form that reads back: a wider
// one would be lost at the next load, so it is refused here, as it is on reading the text.
QDateTime writableTime(const QDateTime &time)
{
    const int year = time.toUTC().date().year();
    if (!time.isValid() || year < 1 || year > 9999)
        throw WrongType{"a date-time"};
    return time;
}

QDateTime dateTimeFromJson(const Json &value)
{
    if (value.is_number_integer()) {
        if (value.is_number_unsigned()
            && value.get<std::uint64_t>() > std::uint64_t(std::numeric_limits<qint64>::max()))
            throw WrongType{"a date-time"};
        return writableTime(QDateTime::fromMSecsSinceEpoch(value.get<qint64>(), Qt::LocalTime));
    }
    if (!value.is_string())
        throw WrongType{"a date-time"};
    QString text = fromUtf8(value.get_ref<const std::string &>()).trimmed();
    // Qt reads at most milliseconds; drop further fraction digits instead of failing,
    // so a peer or an older store that wrote microseconds still reads.
    static const QRegularExpression fraction(QStringLiteral("(\\.\\d{3})\\d+"));
    text.replace(fraction, QStringLiteral("\\1"));
    return writableTime(QDateTime::fromString(text, Qt::ISODateWithMs));
}

} // namespace record_detail

QString jsonText(const Json &value)
{
    const std::string text = value.dump(-1, ' ', false, Json::error_handler_t::replace);
    return record_detail::fromUtf8(text);
}

Json parseJsonText(const QString &text, const char *recordName)
{
    try {
        return Json::parse(record_detail::toUtf8(text));
    } catch (const Json::exception &) {
        // Besides malformed text, a number too large for a double (1e400) fails the parse
        // with an out_of_range error of its own.
        throw RecordDecodeError(recordName, std::string(), "the text is not valid JSON");
    }
}

} // namespace zarvelo::core
