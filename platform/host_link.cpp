#include "platform/host_link.h"

namespace {

uint64_t idle_clock_ms = 0;

void IdlePoll() { idle_clock_ms += 1; }
void IdleWait(uint32_t milliseconds) { idle_clock_ms += milliseconds; }
uint64_t IdleNow() { return idle_clock_ms; }
void IdleTone(uint32_t) {}
bool IdleOpenScreen() { return true; }
void IdleCloseScreen() {}
void IdlePointerMoved(int16_t, int16_t) {}

const HostOps kIdleHost = {IdlePoll,       IdleWait,        IdleNow,         IdleTone,
                           IdleOpenScreen, IdleCloseScreen, IdlePointerMoved};
const HostOps* current_host = &kIdleHost;

}  // namespace

void InstallHost(const HostOps* ops) { current_host = ops ? ops : &kIdleHost; }

const HostOps& Host() { return *current_host; }
