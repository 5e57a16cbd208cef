#include "platform/Interrupt.h"

#include <array>
#include <atomic>
#include <climits>
#include <csignal>
#include <cstring>
#include <unistd.h>

namespace vantile {

namespace {

std::atomic<bool> stopRequested{false};

// A slot is free, being filled (not yet safe to read) or live.
enum SlotState : int { Free, Filling, Live };

struct TemporarySlot {
    std::atomic<int> state{Free};
    char path[PATH_MAX];
};

// Enough for every worker of a parallel run; the table is static so the
// handler never allocates.
std::array<TemporarySlot, 64> temporaries;

static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free,
              "the signal handler reads these");

// Only async-signal-safe calls here: unlink and _exit.
void OnStopSignal(int) {
    if (!stopRequested.exchange(true))
        return;
    for (TemporarySlot& slot : temporaries)
        if (slot.state.load() == Live)
            ::unlink(slot.path);
    ::_exit(130);
}

} // namespace

void InstallStopSignals() {
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    // Both signals share the handler and must not interrupt each other.
    sigaddset(&action.sa_mask, SIGINT);
    sigaddset(&action.sa_mask, SIGTERM);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
}

bool StopRequested() {
    return stopRequested.load();
}

void RequestStop() {
    stopRequested.store(true);
}

void ClearStopRequest() {
    stopRequested.store(false);
}

int RegisterTemporaryName(const char* path) {
    const size_t length = std::strlen(path);
    if (length >= PATH_MAX)
        return -1;
    for (size_t i = 0; i < temporaries.size(); ++i) {
        int expected = Free;
        if (temporaries[i].state.compare_exchange_strong(expected, Filling)) {
            std::memcpy(temporaries[i].path, path, length + 1);
            temporaries[i].state.store(Live);
            return static_cast<int>(i);
        }
    }
    return -1;
}

void ReleaseTemporaryName(int slot) {
    if (slot >= 0 && static_cast<size_t>(slot) < temporaries.size())
        temporaries[static_cast<size_t>(slot)].state.store(Free);
}

} // namespace vantile
