// Running out of memory on demand: the test binary's global operator new can be told to refuse
// the next allocation of at least a given size, once, so a test reaches the out-of-memory path of
// the code under test without exhausting the machine.
#pragma once

#include <cstddef>

namespace linemender::testing {

// The next allocation of at least that many bytes throws std::bad_alloc; later ones succeed.
void FailNextAllocationOfAtLeast(std::size_t bytes);
// Disarms a refusal that has not happened yet.
void ClearAllocationFault();
// Whether the armed refusal has happened since it was armed.
bool AllocationFaultHappened();

}  // namespace linemender::testing
