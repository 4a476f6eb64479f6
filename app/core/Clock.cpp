/*
 * Answers the installed clock, or the system clock while none is installed.
 */
#include "app/core/Clock.h"

namespace {
const Clock g_systemClock;
const Clock* g_installed = nullptr;
} // namespace

const Clock& currentClock() { return g_installed ? *g_installed : g_systemClock; }

void installClock(const Clock* clock) { g_installed = clock; }
