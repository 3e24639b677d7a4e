// The interrupt check of the engine: the one function that decides whether a
// long estimation stops, installed by whoever runs it (the R entry point asks R
// whether the user pressed Ctrl-C).
//
// Process-wide, like the dimension globals, because the polls sit in loops of
// every component, several calls deep below compute_TE, whose signature and
// those of the functions in between are fixed; a parameter threaded through all
// of them would carry nothing else. The engine runs one estimation at a time
// per process, so one check is enough.
#include "fp_contract.h"
#include "te.h"

namespace {

bool (*installedCheck)(void*) = nullptr;
void* installedData = nullptr;

}  // namespace

InterruptCheck::InterruptCheck(bool (*check)(void*), void* data)
    : previousCheck_(installedCheck), previousData_(installedData) {
    installedCheck = check;
    installedData = data;
}

InterruptCheck::~InterruptCheck() {
    installedCheck = previousCheck_;
    installedData = previousData_;
}

void pollInterrupt() {
    if (installedCheck != nullptr && installedCheck(installedData)) throw Interrupted();
}
