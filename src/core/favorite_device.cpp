#include "core/favorite_device.h"

namespace zarvelo::core {

QString favoriteToJson(const FavoriteDevice &device)
{
    return jsonText(device.toMap());
}

FavoriteDevice favoriteFromJson(const QString &text)
{
    return FavoriteDevice::fromMap(parseJsonText(text, FavoriteDevice::typeName));
}

} // namespace zarvelo::core
