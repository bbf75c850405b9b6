#include "e2e/e2e.h"

#include <regex>

namespace e2e {

std::string mask_pass_times(const std::string& text) {
    static const std::regex pass_time("Performance time: [0-9]+\\.[0-9]{8} seconds\\.");
    return std::regex_replace(text, pass_time, "Performance time: # seconds.");
}

std::string tour_dialogue(std::size_t passes) {
    std::string text =
        fixture::board_text(fixture::tour_from(0, 0)) + recorded("10.0") + kCongratulation;
    for (std::size_t i = 0; i < passes; ++i) {
        text += kQuestion + kPleaseWait + "Performance time: # seconds.\n";
    }
    return text + kQuestion;
}

}  // namespace e2e
