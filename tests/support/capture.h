// Text that a printing function writes to a stream, captured in memory.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

namespace fixture {

template <typename Print>
std::string capture(Print print) {
    char* buffer = nullptr;
    std::size_t size = 0;
    std::FILE* out = open_memstream(&buffer, &size);
    print(out);
    std::fclose(out);
    std::string text(buffer, size);
    std::free(buffer);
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
