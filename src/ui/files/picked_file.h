#pragma once

#include "core/cross_file.h"

namespace zarvelo::ui::files {

// Whether two picked files are the same file: their paths compared as texts, a missing
// path counting as "". Two files known only by their bytes therefore count as the same.
bool isSamePickedFile(const core::CrossFile &a, const core::CrossFile &b);

} // namespace zarvelo::ui::files
