// An interrupt check for the tests of stopping: it asks to stop at its
// stopAt-th poll (never with 0) and counts the polls.
#ifndef ORVANE_TESTS_STOP_AT_H
#define ORVANE_TESTS_STOP_AT_H

struct StopAt {
    long polls = 0;
    long stopAt = 0;
    static bool check(void* data) {
        StopAt& s = *static_cast<StopAt*>(data);
        return ++s.polls == s.stopAt;
    }
};

#endif
