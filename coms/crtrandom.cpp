/*
 * One generator, built on the first call and shared by all callers.
 */
#include "coms/crtrandom.h"

CrtRandom& processRandom() {
    static CrtRandom generator;
    return generator;
}
