// The machine the contest runs on, as the outputs record it: cores, kernel, load.
#pragma once

#include "contest/results.h"

namespace quvo::contest {

// Cores this process may run on (its affinity mask, at least 1), the kernel's release and
// the load averages now; a fact that cannot be read stays at its zero value.
Machine read_machine();

}  // namespace quvo::contest
