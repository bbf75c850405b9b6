// The verdict codes for the page's tests, until the report library that owns them is in
// this tree; it goes when that library arrives.
#include <array>

#include "contest/results.h"

namespace quvo::contest {
namespace {
constexpr std::array<std::string_view, 9> kCodes{"AC",  "WA",  "NO", "TLE", "MLE",
                                                 "OLE", "RTE", "CE", "JE"};
}  // namespace

std::string_view verdict_code(Verdict verdict) {
    return kCodes.at(static_cast<std::size_t>(verdict));
}

std::optional<Verdict> verdict_from_code(std::string_view code) {
    for (std::size_t i = 0; i < kCodes.size(); ++i) {
        if (kCodes[i] == code) {
            return static_cast<Verdict>(i);
        }
    }
    return std::nullopt;
}

}  // namespace quvo::contest
