// The interrupt check of the engine: the one function that decides whether a
// long estimation stops, installed by whoever runs it (the R entry point asks R
// whether the user pressed Ctrl-C).
//
// Process-wide, like the dimension globals, because the polls sit in loops of
// every component, several calls deep below compute_TE, whose signature and
// those of the functions in between are fixed; a parameter threaded through all
// of them would carry nothing else. The engine runs one estimation at a time
// per process, so one check is enough.
//
// With threads, the check is asked on the thread that runs the estimation
// only (it may call R, which must not be called from another thread); when it
// says to stop, a flag tells the helper threads, whose polls read nothing else.
#include "fp_contract.h"
#include <atomic>

#include "interrupts.h"

namespace {

bool (*installedCheck)(void*) = nullptr;
void* installedData = nullptr;
std::atomic<bool> stopAsked{false};
thread_local bool onHelperThread = false;

}  // namespace

InterruptCheck::InterruptCheck(bool (*check)(void*), void* data)
    : previousCheck_(installedCheck), previousData_(installedData) {
    installedCheck = check;
    installedData = data;
    stopAsked.store(false);
}

InterruptCheck::~InterruptCheck() {
    installedCheck = previousCheck_;
    installedData = previousData_;
    stopAsked.store(false);
}

void pollInterrupt() {
    if (onHelperThread) {
        if (stopAsked.load(std::memory_order_relaxed)) throw Interrupted();
        return;
    }
    if (installedCheck != nullptr && installedCheck(installedData)) {
        stopAsked.store(true);
        throw Interrupted();
    }
}

HelperThread::HelperThread(bool helper) : previous_(onHelperThread) {
    if (helper) onHelperThread = true;
}

HelperThread::~HelperThread() { onHelperThread = previous_; }
