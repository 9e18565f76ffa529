#pragma once
// The one way a fuzz target reports a broken invariant: say which, then abort so
// libFuzzer keeps the input as a crash artifact.

#include <cstdio>
#include <cstdlib>

namespace lyr::fuzz {

inline void Require(bool holds, const char* invariant)
{
    if (holds)
        return;
    std::fprintf(stderr, "fuzz invariant broken: %s\n", invariant);
    std::abort();
}

}  // namespace lyr::fuzz
