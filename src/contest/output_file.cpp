// Each write registers its temporary file's path in a fixed table before creating it, so
// that a signal handler can unlink every unfinished one without allocating or locking.
#include "contest/output_file.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include <fmt/core.h>

namespace quvo::contest {
namespace {

// Outputs are a handful of files written one after the other; a few slots spare.
constexpr std::size_t kSlots = 16;
constexpr int kNameAttempts = 100;

enum SlotState : int { kFree, kFilling, kArmed };

struct Slot {
    std::atomic<int> state{kFree};
    std::array<char, PATH_MAX> path{};
};
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler reads the states");

std::array<Slot, kSlots> slots;
std::atomic<unsigned> name_counter{0};

Slot* claim_slot() {
    for (Slot& slot : slots) {
        int expected = kFree;
        if (slot.state.compare_exchange_strong(expected, kFilling)) {
            return &slot;
        }
    }
    return nullptr;
}

// Holds a slot for one temporary path: armed while the file may exist, freed at the end.
class Registration {
  public:
    explicit Registration(Slot* slot) : slot_(slot) {}
    ~Registration() {
        if (slot_ != nullptr) {
            slot_->state.store(kFree);
        }
    }
    Registration(const Registration&) = delete;
    Registration& operator=(const Registration&) = delete;

    bool claimed() const { return slot_ != nullptr; }

    // The handler never sees a path being copied: the slot is only armed once it is whole.
    bool arm(const std::string& path) {
        slot_->state.store(kFilling);
        if (path.size() >= slot_->path.size()) {
            return false;
        }
        std::memcpy(slot_->path.data(), path.c_str(), path.size() + 1);
        slot_->state.store(kArmed);
        return true;
    }
    void disarm() { slot_->state.store(kFilling); }

  private:
    Slot* slot_;
};

std::string failure(const std::string& path, const char* what, int error_number) {
    return fmt::format("cannot write {}: {}: {}", path, what, std::strerror(error_number));
}

bool write_all(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t written = ::write(fd, text.data() + done, text.size() - done);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        done += static_cast<std::size_t>(written);
    }
    return true;
}

// A name no other writer uses: the target's, hidden, with this process and a counter.
std::string temporary_path(const std::filesystem::path& target) {
    const std::filesystem::path folder = target.parent_path();
    const std::string name = fmt::format(".{}.{}-{}.tmp", target.filename().string(), ::getpid(),
                                         name_counter.fetch_add(1));
    return (folder.empty() ? std::filesystem::path(name) : folder / name).string();
}

// Makes the rename itself durable; a folder that cannot be synced changes nothing written.
void sync_folder(const std::filesystem::path& target) {
    const std::filesystem::path folder = target.parent_path();
    const int fd =
        ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

}  // namespace

bool write_file_whole(const std::string& path, const std::string& text, std::string& error) {
    const std::filesystem::path target(path);
    if (target.filename().empty()) {
        error = fmt::format("cannot write {}: not a file name", path);
        return false;
    }
    Registration registration(claim_slot());
    if (!registration.claimed()) {
        error = fmt::format("cannot write {}: more than {} files written at once", path, kSlots);
        return false;
    }
    std::string temporary;
    int fd = -1;
    for (int attempt = 0; attempt < kNameAttempts && fd < 0; ++attempt) {
        temporary = temporary_path(target);
        if (!registration.arm(temporary)) {
            error = failure(path, "temporary name", ENAMETOOLONG);
            return false;
        }
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) {
            const int cause = errno;
            registration.disarm();
            error = failure(path, "cannot create a temporary file beside it", cause);
            return false;
        }
    }
    if (fd < 0) {
        registration.disarm();
        error = failure(path, "cannot create a temporary file beside it", EEXIST);
        return false;
    }
    const char* step = nullptr;
    if (!write_all(fd, text)) {
        step = "write";
    } else if (::fsync(fd) != 0) {
        step = "fsync";
    }
    int cause = errno;
    if (::close(fd) != 0 && step == nullptr) {
        step = "close";
        cause = errno;
    }
    if (step == nullptr && ::rename(temporary.c_str(), path.c_str()) != 0) {
        step = "rename";
        cause = errno;
    }
    if (step != nullptr) {
        ::unlink(temporary.c_str());
        registration.disarm();
        error = failure(path, step, cause);
        return false;
    }
    registration.disarm();
    sync_folder(target);
    return true;
}

void remove_unfinished_files() noexcept {
    for (Slot& slot : slots) {
        if (slot.state.load() == kArmed) {
            ::unlink(slot.path.data());
        }
    }
}

}  // namespace quvo::contest
