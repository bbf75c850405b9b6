// quvo-contest-supervisor: lives inside one entry's sandbox for all its runs. It reads a
// Setup, then starts one run per Request and answers each with a Reply and the run's
// output; the end of its socket ends it, and it takes its last run with it.
#include <sys/prctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>

#include "contest/supervisor/protocol.h"
#include "contest/supervisor/runner.h"

namespace {

namespace wire = quvo::contest::wire;
namespace runner = quvo::contest::runner;

// The socket may hand over a record in pieces, so this loops until `size` bytes have arrived. End
// of stream and a read error both give false, even halfway through a record, and the caller then
// drops what came.
bool read_exact(void* data, std::size_t size) {
    auto* bytes = static_cast<char*>(data);
    while (size > 0) {
        const ssize_t got = read(wire::kSocketFd, bytes, size);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return false;
        }
        bytes += got;
        size -= static_cast<std::size_t>(got);
    }
    return true;
}

bool write_exact(const void* data, std::size_t size) {
    return runner::write_exact(wire::kSocketFd, data, size);
}

// Cuts at 239 bytes to leave room for the NUL: a 300-byte text keeps its first 239.
void copy_text(char (&to)[wire::kTextBytes], const std::string& text) {
    const std::size_t length = std::min(text.size(), wire::kTextBytes - 1);
    std::memcpy(to, text.data(), length);
    to[length] = '\0';
}

// `output_length` must equal the bytes sent after the record, since the reader finds the next
// Reply by counting them.
bool send_reply(const runner::Outcome& outcome) {
    wire::Reply reply;
    reply.ending = outcome.ending;
    reply.exit_status = outcome.exit_status;
    reply.signal = outcome.signal;
    reply.wall_nanoseconds = outcome.wall_nanoseconds;
    reply.cpu_nanoseconds = outcome.cpu_nanoseconds;
    reply.max_rss_bytes = outcome.max_rss_bytes;
    reply.output_length = outcome.output.size();
    reply.output_truncated = outcome.output_truncated ? 1U : 0U;
    reply.file_at_limit = outcome.file_at_limit ? 1U : 0U;
    copy_text(reply.failure, outcome.failure);
    return write_exact(&reply, sizeof reply) &&
           write_exact(outcome.output.data(), outcome.output.size());
}

// `program` must already have passed `is_plain_name`, because it is joined to the folder
// unchecked: "entry" becomes "/box/entry".
runner::RunPlan plan_for(const wire::Setup& setup, const std::string& program) {
    runner::RunPlan plan;
    plan.program = std::string(wire::kFolderPath) + "/" + program;
    plan.cwd = setup.build != 0 ? wire::kFolderPath : wire::kWorkPath;
    // HOME is taken from `plan.cwd`, so this has to come after the line that sets it.
    plan.environment = {"PATH=/usr/local/bin:/usr/bin:/bin", "HOME=" + plan.cwd, "LANG=C.UTF-8"};
    // Without root, a user namespace of its own is what gives the run the right to make its PID
    // and mount namespaces.
    plan.new_user_namespace = geteuid() != 0;
    plan.run_uid = setup.run_uid;
    plan.run_gid = setup.run_gid;
    plan.wall_nanoseconds = setup.wall_nanoseconds;
    plan.address_space_bytes = setup.address_space_bytes;
    plan.processes = setup.processes;
    plan.file_size_bytes = setup.file_size_bytes;
    plan.output_bytes = setup.output_bytes;
    plan.tmp_bytes = setup.tmp_bytes;
    plan.stop_fd = wire::kSocketFd;
    return plan;
}

}  // namespace

int main() {
    // Nothing of the runs may read this process's memory or descriptors, nor outlive it.
    prctl(PR_SET_DUMPABLE, 0);
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    wire::Setup setup;
    // The read is tested first because `setup.magic` starts out as `kMagic`: after a failed read
    // the magic alone would still match.
    if (!read_exact(&setup, sizeof setup) || setup.magic != wire::kMagic) {
        return 2;
    }
    // `output_length` stays 0 here, so no output follows this Reply.
    wire::Reply ready;
    ready.ending = wire::Ending::ready;
    if (!write_exact(&ready, sizeof ready)) {
        return 2;
    }
    runner::Runner runs(runner::Isolation::namespaces);
    for (;;) {
        wire::Request request;
        if (!read_exact(&request, sizeof request) || request.magic != wire::kMagic) {
            return 0;
        }
        if (request.op != wire::Op::run) {
            continue;  // a stop that came after its run had ended
        }
        // A name filling all 256 bytes would have no terminator, and building the string would
        // read past the array.
        request.program[wire::kNameBytes - 1] = '\0';
        const std::string program = request.program;
        runner::Outcome outcome;
        if (runner::is_plain_name(program)) {
            outcome = runs.run(plan_for(setup, program));
        } else {
            // A refused name still gets its Reply, keeping one answer per run request. With a
            // 255-byte name this text is 284 bytes, which `copy_text` cuts to 239.
            outcome.failure = "not a program of the folder: " + program;
        }
        if (!send_reply(outcome)) {
            return 0;
        }
    }
}
