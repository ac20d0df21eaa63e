// Running out of memory on demand: the test binary's global operator new can be told to refuse
// the next allocation of at least a given size, once, so a test reaches the out-of-memory path of
// the code under test without exhausting the machine.
#pragma once

#include <cstddef>

namespace linemender::testing {

// The next allocation of at least that many bytes throws std::bad_alloc; later ones succeed.
// With skip, that many such allocations succeed first: the one after them is refused.
void FailNextAllocationOfAtLeast(std::size_t bytes, unsigned skip = 0);
// Disarms a refusal that has not happened yet.
void ClearAllocationFault();
// Whether the armed refusal has happened since it was armed.
bool AllocationFaultHappened();

}  // namespace linemender::testing
