#pragma once

#include "core/record.h"

namespace zarvelo::core {

// A colour scheme as the platform reports it. The themes use only its primary colour
// (as a seed), so that is all it keeps.
struct ColorScheme
{
    static constexpr const char *typeName = "ColorScheme";

    // 0xAARRGGBB
    quint32 primary = 0;

    static auto fields() { return std::make_tuple(field("primary", &ColorScheme::primary)); }

    bool operator==(const ColorScheme &) const = default;
};

// The system colour palette read at start: one light colour scheme.
struct SystemColors
{
    static constexpr const char *typeName = "SystemColors";

    ColorScheme lightScheme{};

    static auto fields()
    {
        return std::make_tuple(field("lightScheme", &SystemColors::lightScheme));
    }

    bool operator==(const SystemColors &) const = default;
};

} // namespace zarvelo::core
