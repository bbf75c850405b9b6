// close_failing_fs [FUSE OPTIONS] MOUNTPOINT: a file system of one file, /report, kept in
// memory, whose writes all succeed and whose every close fails with EIO, as a file on NFS
// or past a quota can fail only when it is closed. For tests of what a program does when
// only closing its standard output reports the error.
#define FUSE_USE_VERSION 31
#include <fcntl.h>
#include <fuse.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

namespace {

constexpr const char* kReport = "/report";
std::string g_report;

int get_attributes(const char* path, struct stat* info, fuse_file_info* /*file*/) {
    *info = {};
    if (std::strcmp(path, "/") == 0) {
        info->st_mode = S_IFDIR | 0755;
        info->st_nlink = 2;
        return 0;
    }
    if (std::strcmp(path, kReport) != 0) {
        return -ENOENT;
    }
    info->st_mode = S_IFREG | 0666;
    info->st_nlink = 1;
    info->st_size = static_cast<off_t>(g_report.size());
    return 0;
}

int truncate_file(const char* /*path*/, off_t size, fuse_file_info* /*file*/) {
    g_report.resize(static_cast<std::size_t>(size));
    return 0;
}

int open_file(const char* path, fuse_file_info* file) {
    if (std::strcmp(path, kReport) != 0) {
        return -ENOENT;
    }
    if ((file->flags & O_TRUNC) != 0) {
        g_report.clear();
    }
    file->direct_io = 1;  // every write reaches write_file at once, none waits for the close
    return 0;
}

int read_file(const char* /*path*/, char* buffer, std::size_t size, off_t offset,
              fuse_file_info* /*file*/) {
    const auto from = std::min(static_cast<std::size_t>(offset), g_report.size());
    const std::size_t count = std::min(size, g_report.size() - from);
    std::memcpy(buffer, g_report.data() + from, count);
    return static_cast<int>(count);
}

int write_file(const char* /*path*/, const char* bytes, std::size_t size, off_t offset,
               fuse_file_info* /*file*/) {
    const auto from = static_cast<std::size_t>(offset);
    if (g_report.size() < from + size) {
        g_report.resize(from + size);
    }
    g_report.replace(from, size, bytes, size);
    return static_cast<int>(size);
}

// Called on every close of a descriptor of the file: what close(2) then returns.
int flush_file(const char* /*path*/, fuse_file_info* /*file*/) {
    return -EIO;
}

fuse_operations operations() {
    fuse_operations all{};
    all.getattr = get_attributes;
    all.truncate = truncate_file;
    all.open = open_file;
    all.read = read_file;
    all.write = write_file;
    all.flush = flush_file;
    return all;
}

}  // namespace

int main(int argc, char** argv) {
    const fuse_operations all = operations();
    return fuse_main(argc, argv, &all, nullptr);
}
