/*
 * Translates verdicts to their codes and back through one table, so both directions agree. Each
 * lookup walks the table from the top.
 */
#include "contest/results.h"

#include <utility>

namespace quvo::contest {
namespace {

constexpr std::array<std::pair<Verdict, std::string_view>, 9> kVerdictCodes{{
    {Verdict::AC, "AC"},
    {Verdict::WA, "WA"},
    {Verdict::NO, "NO"},
    {Verdict::TLE, "TLE"},
    {Verdict::MLE, "MLE"},
    {Verdict::OLE, "OLE"},
    {Verdict::RTE, "RTE"},
    {Verdict::CE, "CE"},
    {Verdict::JE, "JE"},
}};

}  // namespace

std::string_view verdict_code(Verdict verdict) {
    for (const auto& [value, code] : kVerdictCodes) {
        if (value == verdict) {
            return code;
        }
    }
    // Reached only by a value with no row in the table, such as an integer cast to Verdict.
    return "JE";
}

std::optional<Verdict> verdict_from_code(std::string_view code) {
    for (const auto& [value, text] : kVerdictCodes) {
        if (text == code) {
            return value;
        }
    }
    return std::nullopt;
}

}  // namespace quvo::contest
