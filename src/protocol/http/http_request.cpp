/*
 * Finds query values and headers by linear scan, where the first of several equal names wins, and
 * splits a raw query string into decoded pairs.
 */
#include "protocol/http/http_request.h"

namespace zarvelo::protocol {

std::optional<QString> HttpRequest::queryValue(const QString &name) const
{
    for (const auto &[key, value] : query)
        if (key == name)
            return value;
    return std::nullopt;
}

std::optional<QByteArray> HttpRequest::header(const QByteArray &lowerCaseName) const
{
    for (const auto &[key, value] : headers)
        if (key == lowerCaseName)
            return value;
    return std::nullopt;
}

std::vector<std::pair<QString, QString>> parseQuery(const QByteArray &query)
{
    std::vector<std::pair<QString, QString>> result;
    const auto decode = [](QByteArray part) {
        // Must come before percent-decoding, or an encoded plus would turn into a space: "a%2Bb+c"
        // becomes "a+b c".
        part.replace('+', ' ');
        return QString::fromUtf8(QByteArray::fromPercentEncoding(part));
    };
    for (const QByteArray &pair : query.split('&')) {
        if (pair.isEmpty())
            continue;
        // Only the first '=' splits, so "k=a=b" gives "k" and "a=b"; "k" alone gets an empty
        // value.
        const qsizetype eq = pair.indexOf('=');
        if (eq < 0)
            result.emplace_back(decode(pair), QString());
        else
            result.emplace_back(decode(pair.left(eq)), decode(pair.mid(eq + 1)));
    }
    return result;
}

} // namespace zarvelo::protocol
