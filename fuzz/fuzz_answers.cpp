// Arbitrary bytes as the benchmark's standard input: the answer reader must end, consume
// input on every answer, and never read past the end.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "bench/answer_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    std::FILE* in = fmemopen(const_cast<std::uint8_t*>(data), size, "rb");
    // Every answer that is a number consumes at least one digit, so size + 1 reads reach
    // the end of any input.
    for (std::size_t answers = 0; answers <= size + 1; ++answers) {
        const long before = std::ftell(in);
        if (!quvo::read_answer(in).has_value()) {
            std::fclose(in);
            return 0;
        }
        if (std::ftell(in) <= before) {
            std::abort();
        }
    }
    std::abort();
}
