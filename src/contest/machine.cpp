/*
 * Asks the system for core count, kernel release and load averages, one call each, so that a
 * failed call leaves the other facts intact.
 */
#include "contest/machine.h"

#include <sched.h>
#include <sys/utsname.h>

#include <cstdlib>

namespace quvo::contest {

Machine read_machine() {
    Machine machine;
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    const int cores = sched_getaffinity(0, sizeof allowed, &allowed) == 0 ? CPU_COUNT(&allowed) : 1;
    machine.cores = static_cast<std::uint32_t>(cores > 0 ? cores : 1);
    utsname name{};
    if (uname(&name) == 0) {
        machine.kernel = name.release;
    }
    // A failure returns -1, and the load is then set to zeros.
    if (getloadavg(machine.load.data(), static_cast<int>(machine.load.size())) < 0) {
        machine.load.fill(0);
    }
    return machine;
}

}  // namespace quvo::contest
