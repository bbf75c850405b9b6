/*
 * Feeds typed input through read_answer until the dialogue ends, then checks both the counts it
 * gave and the characters it left in the stream. The leftovers show how far the calls read.
 */
#include "bench/answer_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/capture.h"

namespace quvo {
namespace {

struct Dialogue {
    std::vector<std::uint32_t> counts;  // the passes, in order
    std::string rest;                   // input left unread when the dialogue ended
};

// Reads answers as the benchmark does: until 0, no number, or the end of input.
Dialogue answers(const std::string& input) {
    std::FILE* in = fixture::stream_of(input);
    Dialogue dialogue;
    // value_or folds a missing number into 0, so both end the loop and neither is kept in counts.
    for (auto count = read_answer(in); count.value_or(0) != 0; count = read_answer(in)) {
        dialogue.counts.push_back(*count);
    }
    // What remains now is what read_answer did not take: for "5abc\n" the second call finds no
    // number and leaves "abc\n".
    for (int c = std::getc(in); c != EOF; c = std::getc(in)) {
        dialogue.rest += static_cast<char>(c);
    }
    std::fclose(in);
    return dialogue;
}

TEST(AnswerReader, CountsAndWhereTheDialogueStops) {
    struct Case {
        const char* input;
        std::vector<std::uint32_t> counts;
        const char* rest;
    };
    // A minus sign wraps modulo 2^32, so -4294967295 gives 1, but digits past 4294967295 stop at
    // that value with either sign. A lone sign is consumed and ends the dialogue, as "-x" leaves
    // "x".
    const Case cases[] = {
        {"", {}, ""},
        {"\n\n", {}, ""},
        {"0\n", {}, "\n"},
        {"1\n0\n", {1}, "\n"},
        {"3 0", {3}, ""},
        {"5abc\n", {5}, "abc\n"},
        {"abc\n", {}, "abc\n"},
        {"2\nq\n4\n", {2}, "q\n4\n"},
        {"\n\n   \n2\n", {2}, ""},
        {" \t\v\f\r\n7\n0", {7}, ""},
        {"+2\n", {2}, ""},
        {"-0\n", {}, "\n"},
        {"+\n", {}, "\n"},
        {"-x", {}, "x"},
        {"007\n", {7}, ""},
        {"0x5\n", {}, "x5\n"},
        {"3\r\n4\r\n0\r\n", {3, 4}, "\r\n"},
        {"2-4294967295\n", {2, 1}, ""},
        {"-1\n", {4294967295U}, ""},
        {"4294967295\n", {4294967295U}, ""},
        {"-4294967295\n", {1}, ""},
        {"-4294967294\n", {2}, ""},
        {"4294967296\n", {4294967295U}, ""},
        {"-4294967296\n", {4294967295U}, ""},
        {"-99999999999\n", {4294967295U}, ""},
        {"123456789012345678901234567890 0", {4294967295U}, ""},
        {"1 2 3", {1, 2, 3}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << '"' << c.input << '"');
        const Dialogue dialogue = answers(c.input);
        EXPECT_EQ(dialogue.counts, c.counts);
        EXPECT_EQ(dialogue.rest, c.rest);
    }
}

}  // namespace
}  // namespace quvo
