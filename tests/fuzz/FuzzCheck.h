#pragma once

#include <QString>

#include <cstdio>
#include <cstdlib>

// A broken property is a finding like a crash: libFuzzer keeps the input that caused it.
#define FUZZ_CHECK(condition, what)                                                                                    \
    do {                                                                                                               \
        if (!(condition)) {                                                                                            \
            std::fprintf(stderr, "property broken: %s (%s)\n", what, #condition);                                      \
            std::abort();                                                                                              \
        }                                                                                                              \
    } while (false)
