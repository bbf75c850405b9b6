// Arbitrary bytes as a results file: the reader must refuse them in one line or accept
// them, never crash; what it accepts must render to a page whose only markup is the
// page's own (one script, a table row per entry, a plot row per AC entry).
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "contest/outputs.h"

namespace {

void check(bool holds) {
    if (!holds) {
        std::abort();
    }
}

std::size_t count(const std::string& text, const std::string& part) {
    std::size_t found = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++found;
    }
    return found;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    quvo::contest::ContestResults results;
    std::string error;
    if (!quvo::contest::read_results_json(text, results, error)) {
        check(!error.empty() && error.find('\n') == std::string::npos);
        return 0;
    }
    const auto accepted = static_cast<std::size_t>(std::count_if(
        results.entries.begin(), results.entries.end(),
        [](const auto& entry) { return entry.verdict == quvo::contest::Verdict::AC; }));
    const std::string page = quvo::contest::html_text(results);
    check(count(page, "<script") == 1);
    check(count(page, "<style") == 1);
    check(count(page, "<tr>") == results.entries.size() + 1);  // the heading's row too
    check(count(page, "<g class=\"row\">") == accepted);
    return 0;
}
