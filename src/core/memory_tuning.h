#pragma once

namespace zarvelo::core {

// Keeps the large buffers of transfers (TLS records, chunks of a megabyte and more) in memory
// the process already has, instead of handing them back to the system after each use and
// faulting fresh pages in for the next: that round trip cost more CPU than the encryption.
// Resident memory stays what the busiest moment needed. Call once, first thing in main.
void keepTransferBuffersResident();

// Hands the heap's free memory back to the system now. Kept buffers are meant for transfers
// that follow one another; after a storm of short connections the memory they held would
// otherwise stay with the process for good.
void returnFreeMemory();

} // namespace zarvelo::core
