#pragma once

namespace zarvelo::core {

// Raises the soft limit of open files to the hard one, as servers do: a desktop session's
// usual 1,024 is far below what a peer facing the whole network must be able to hold. Answers
// the soft limit now in force. Call once, first thing in main.
long raiseDescriptorLimit();

// The soft limit of open files in force now.
long descriptorLimit();

} // namespace zarvelo::core
