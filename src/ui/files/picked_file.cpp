/*
 * Compares picked files by path text alone, ignoring their other fields.
 */
#include "ui/files/picked_file.h"

namespace zarvelo::ui::files {

bool isSamePickedFile(const core::CrossFile &a, const core::CrossFile &b)
{
    return a.path.value_or(QString()) == b.path.value_or(QString());
}

} // namespace zarvelo::ui::files
