#include "e2e/e2e.h"

#include <regex>

namespace e2e {

std::string mask_pass_times(const std::string& text) {
    static const std::regex pass_time("Performance time: [0-9]+\\.[0-9]{8} seconds\\.");
    return std::regex_replace(text, pass_time, "Performance time: # seconds.");
}

}  // namespace e2e
