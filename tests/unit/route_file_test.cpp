/*
 * Checks what read_route makes of a stream: the byte pairs it stores as coordinates, the length it
 * records and whether it marks the input unreadable. Regular files, a directory, devices and a
 * pipe go through the same comparison, expect_entries, which holds the arrays against the route
 * that route_of builds from the expected bytes. walk_length is also tested apart, on sizes alone.
 */
#include "route/route_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "support/process.h"
#include "support/routes.h"

namespace quvo {
namespace {

using fixture::TempDir;

// The bytes 1, 2, 3, ... wrapping at 256, so each offset is recognisable.
std::string counting_bytes(std::size_t length) {
    std::string bytes;
    for (std::size_t i = 0; i < length; ++i) {
        // Offset 254 holds 255, offset 255 holds 0 and offset 256 holds 1.
        bytes += static_cast<char>((i + 1) % 256);
    }
    return bytes;
}

Route read_path(const std::string& path) {
    std::FILE* in = std::fopen(path.c_str(), "rb");
    EXPECT_NE(in, nullptr) << path;
    Route route;
    // 99 makes an entry that read_route leaves unset stand out from a stored zero.
    route.x.fill(99);
    route.y.fill(99);
    read_route(in, route);
    return route;
}

Route read_bytes(const std::string& bytes) {
    const TempDir dir;
    return read_path(dir.write("route.dat", bytes).string());
}

void expect_entries(const Route& route, const std::string& bytes) {
    const Route expected = fixture::route_of(bytes);
    EXPECT_EQ(route.x, expected.x);
    EXPECT_EQ(route.y, expected.y);
}

TEST(RouteFile, WalkLengthIsHalfTheSizeAtMost64) {
    // An odd last byte makes no turn, so 127 gives 63, and 130 would give 65 but is capped. 65536
    // would become 0 if cut to 16 bits, and 5 << 30 does not fit in 32.
    const std::pair<std::int64_t, int> cases[] = {
        {0, 0},
        {1, 0},
        {2, 1},
        {3, 1},
        {100, 50},
        {126, 63},
        {127, 63},
        {128, 64},
        {129, 64},
        {130, 64},
        {32767, 64},
        {32768, 64},
        {65535, 64},
        {65536, 64},
        {65536 + 128, 64},
        {std::int64_t{5} << 30, 64},
    };
    for (const auto& [size, walk] : cases) {
        Route route;
        route.filesize = size;
        EXPECT_EQ(walk_length(route), walk) << "filesize " << size;
    }
}

TEST(RouteFile, ReadsEachLengthAsFarAsItGoes) {
    // 127, 128 and 129 lie around the 128 bytes that 64 turns take; at 200 the full length must
    // still be recorded.
    for (const std::size_t length : {0UL, 1UL, 2UL, 127UL, 128UL, 129UL, 200UL}) {
        SCOPED_TRACE(testing::Message() << length << " bytes");
        const std::string bytes = counting_bytes(length);
        const Route route = read_bytes(bytes);
        EXPECT_FALSE(route.unreadable);
        EXPECT_EQ(route.filesize, static_cast<std::int64_t>(length));
        expect_entries(route, bytes);
    }
}

TEST(RouteFile, EveryByteValueArrivesUnchanged) {
    // Line ends, the DOS end-of-file byte and the top value are ordinary coordinates.
    const std::string bytes =
        std::string("\x0A\x0D\x1A\xFF\x00\x07\x08\x80", 8) + counting_bytes(120);
    // Bytes go to x and y by turns, so FF, the fourth, is y[1] and must read as 255, not -1.
    const Route route = read_bytes(bytes);
    EXPECT_EQ(route.filesize, 128);
    EXPECT_EQ(route.x[0], 10);
    EXPECT_EQ(route.y[0], 13);
    EXPECT_EQ(route.x[1], 26);
    EXPECT_EQ(route.y[1], 255);
    expect_entries(route, bytes);
}

TEST(RouteFile, LongFileKeepsItsTrueLength) {
    const TempDir dir;
    const std::string path = dir.write("route.dat", counting_bytes(128)).string();
    for (const std::int64_t length :
         {std::int64_t{32768}, std::int64_t{65536 + 128}, std::int64_t{5} << 30}) {
        SCOPED_TRACE(testing::Message() << length << " bytes");
        // truncate lengthens the file with zeros and keeps the first 128 bytes, so the entries
        // stay the same while the length grows.
        ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>(length)), 0);
        const Route route = read_path(path);
        EXPECT_EQ(route.filesize, length);
        EXPECT_EQ(walk_length(route), 64);
        expect_entries(route, counting_bytes(128));
    }
}

TEST(RouteFile, DirectoryIsUnreadable) {
    const TempDir dir;
    // On Linux fopen opens a directory for reading and only the read fails, so read_route is where
    // the failure shows.
    const Route route = read_path(dir.path().string());
    EXPECT_TRUE(route.unreadable);
    EXPECT_EQ(walk_length(route), 0);
    expect_entries(route, "");
}

TEST(RouteFile, SeekableDeviceEndsAtItsSeekEnd) {
    // /dev/zero would deliver bytes without end, so a length of 0 shows that seeking, not reading,
    // sets it.
    for (const char* device : {"/dev/null", "/dev/zero"}) {
        SCOPED_TRACE(device);
        const Route route = read_path(device);
        EXPECT_FALSE(route.unreadable);
        EXPECT_EQ(route.filesize, 0);
        expect_entries(route, "");
    }
}

TEST(RouteFile, PipeIsMeasuredByWhatItDelivers) {
    for (const std::size_t length : {0UL, 100UL, 128UL, 200UL, 300000UL}) {
        SCOPED_TRACE(testing::Message() << length << " bytes");
        int ends[2];
        ASSERT_EQ(pipe(ends), 0);
        const std::string bytes = counting_bytes(length);
        // The writer needs its own thread: 300000 bytes exceed a pipe's usual buffer, so write
        // blocks until read_route drains it.
        std::thread writer([&] {
            std::size_t done = 0;
            while (done < bytes.size()) {
                const ssize_t wrote = write(ends[1], bytes.data() + done, bytes.size() - done);
                ASSERT_GT(wrote, 0);
                done += static_cast<std::size_t>(wrote);
            }
            // Closing the write end is what gives the reader its end of input.
            close(ends[1]);
        });
        Route route;
        read_route(fdopen(ends[0], "rb"), route);
        writer.join();
        EXPECT_FALSE(route.unreadable);
        EXPECT_EQ(route.filesize, static_cast<std::int64_t>(length));
        expect_entries(route, bytes);
    }
}

}  // namespace
}  // namespace quvo
