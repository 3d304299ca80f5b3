// The fault plan: runs a scenario again and again, failing the N-th outside
// call of one kind for N = 1, 2, 3, ... until a run completes without
// reaching its fault; once with the fault transient (only the N-th call
// fails) and once persistent (every call from the N-th on fails). The
// scenario asserts its documented outcome; faultInjected() tells it whether
// this run failed a call.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <vector>

#include "coms/faultpoint.h"

namespace faultplan {

inline std::atomic<int> activeKind{-1};
inline std::atomic<long long> calls{0};
inline std::atomic<long long> firstFailing{0};
inline std::atomic<bool> persistent{false};
inline std::atomic<bool> injected{false};

inline bool check(FaultKind kind) {
    if (int(kind) != activeKind.load()) return false;
    const long long call = ++calls;
    const bool fails = persistent.load() ? call >= firstFailing.load() : call == firstFailing.load();
    if (fails) injected.store(true);
    return fails;
}

inline const char* kindName(FaultKind kind) {
    static const char* const names[kFaultKinds] = {
        "file open", "file read",        "file write",     "allocation", "texture", "sound device", "folder list",
        "file seek", "small allocation", "thread or lock", "registry",   "library", "font"};
    return names[int(kind)];
}

}  // namespace faultplan

// Whether the running scenario has had a call failed so far.
inline bool faultInjected() { return faultplan::injected.load(); }

// Runs the plan for every kind; returns the number of runs that injected a
// fault. A scenario that still reaches a fault after maxCalls runs fails the
// test (it would never end).
inline int runFaultPlan(const char* scenario, const std::vector<FaultKind>& kinds, const std::function<void()>& run,
                        long long maxCalls = 20000) {
    int total = 0;
    for (const FaultKind kind : kinds) {
        int faults = 0;
        for (const bool persistent : {false, true}) {
            long long n = 1;
            for (; n <= maxCalls; ++n) {
                SCOPED_TRACE(::testing::Message() << scenario << ": " << faultplan::kindName(kind) << " call " << n
                                                  << (persistent ? " and every one after it" : " alone") << " fails");
                faultplan::calls = 0;
                faultplan::firstFailing = n;
                faultplan::persistent = persistent;
                faultplan::injected = false;
                faultplan::activeKind = int(kind);
                setFaultCheck(&faultplan::check);
                run();
                setFaultCheck(nullptr);
                faultplan::activeKind = -1;
                if (::testing::Test::HasFailure()) return total + faults;
                if (!faultplan::injected) break;
                ++faults;
            }
            if (n > maxCalls) ADD_FAILURE() << scenario << ": still reaching faults after " << maxCalls << " calls";
        }
        // A kind the scenario never calls is a seam left unwired.
        EXPECT_GT(faults, 0) << scenario << ": no " << faultplan::kindName(kind) << " call was made";
        std::printf("fault plan: %s, %s: %d faults injected\n", scenario, faultplan::kindName(kind), faults);
        total += faults;
    }
    return total;
}
