#include "route/route_file.h"

#include <algorithm>

#include "platform/platform.h"

namespace quvo {
namespace {

using Head = std::array<unsigned char, kRouteFileSize>;

struct Contents {
    std::int64_t length = 0;
    std::size_t head_bytes = 0;
    bool failed = false;
};

// A seekable file: only the head is read. A file that ends sooner than its measured
// length (it shrank meanwhile) is as long as what it gave.
Contents read_seekable(std::FILE* in, std::int64_t length, Head& head) {
    const auto wanted = static_cast<std::size_t>(std::min(length, kRouteFileSize));
    Contents contents{length, std::fread(head.data(), 1, wanted, in), false};
    if (std::ferror(in) != 0) {
        contents.failed = true;
    } else if (contents.head_bytes < wanted) {
        contents.length = static_cast<std::int64_t>(contents.head_bytes);
    }
    return contents;
}

// A pipe has no end to seek to: it is as long as what it delivers before it ends. The
// first end of file ends it: a terminal would go on giving lines after a Ctrl-D.
Contents read_pipe(std::FILE* in, Head& head) {
    Contents contents{};
    contents.head_bytes = std::fread(head.data(), 1, head.size(), in);
    contents.length = static_cast<std::int64_t>(contents.head_bytes);
    static std::array<unsigned char, 65536> rest;
    while (std::feof(in) == 0 && std::ferror(in) == 0) {
        contents.length += static_cast<std::int64_t>(std::fread(rest.data(), 1, rest.size(), in));
    }
    contents.failed = std::ferror(in) != 0;
    return contents;
}

Contents read_contents(std::FILE* in, Head& head) {
    if (platform::is_directory(in)) {
        return Contents{0, 0, true};
    }
    const std::int64_t length = platform::seek_length(in);
    return length >= 0 ? read_seekable(in, length, head) : read_pipe(in, head);
}

}  // namespace

void read_route(std::FILE* in, Route& route) {
    // Unbuffered, so that the reads ask the system for the bytes wanted and no more.
    std::setvbuf(in, nullptr, _IONBF, 0);
    Head head{};
    const Contents contents = read_contents(in, head);
    std::fclose(in);

    route.unreadable = contents.failed;
    route.filesize = contents.failed ? 0 : contents.length;
    const std::size_t valid = contents.failed ? 0 : contents.head_bytes;
    for (std::size_t i = 0; i < static_cast<std::size_t>(kRouteMoves); ++i) {
        const std::size_t at = 2 * i;
        route.x[i] = at < valid ? static_cast<std::int16_t>(head[at]) : std::int16_t{-1};
        route.y[i] = at + 1 < valid ? static_cast<std::int16_t>(head[at + 1]) : std::int16_t{-1};
    }
}

std::uint16_t walk_length(const Route& route) {
    const std::int64_t pairs = std::max<std::int64_t>(route.filesize, 0) / 2;
    return static_cast<std::uint16_t>(std::min<std::int64_t>(pairs, kRouteMoves));
}

}  // namespace quvo
