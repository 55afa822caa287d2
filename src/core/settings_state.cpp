/*
 * Prints the record from a copy whose password hash is masked, leaving the record itself
 * unchanged.
 */
#include "core/settings_state.h"

namespace zarvelo::core {

QString SettingsState::toText() const
{
    SettingsState shown = *this;
    if (shown.passwordHash)
        shown.passwordHash = QStringLiteral("<hidden>");
    return recordText(shown);
}

} // namespace zarvelo::core
