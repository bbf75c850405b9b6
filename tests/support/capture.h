// Text that a printing function writes to a stream, captured through a temporary file.
#pragma once

#include <cstdio>
#include <string>

namespace fixture {

template <typename Print>
std::string capture(Print print) {
    std::FILE* out = std::tmpfile();
    print(out);
    std::string text;
    std::rewind(out);
    for (int c = std::getc(out); c != EOF; c = std::getc(out)) {
        text += static_cast<char>(c);
    }
    std::fclose(out);
    return text;
}

// A stream that reads `text` from its start.
inline std::FILE* stream_of(const std::string& text) {
    std::FILE* in = std::tmpfile();
    std::fwrite(text.data(), 1, text.size(), in);
    std::rewind(in);
    return in;
}

}  // namespace fixture
