// The processor tests the program makes at start: the flag behaviours that tell the classes
// of the PC processor family apart, run on the processor this machine really has.
#pragma once

namespace processor {

// PUSH SP stores the value SP had after the decrement (the oldest processors do this).
bool PushStoresDecrementedStackPointer();
// Bit 14 of FLAGS (NT) stays set after being written with POPF.
bool CanSetNestedTaskFlag();
// Bit 18 of EFLAGS (AC) can be toggled.
bool CanToggleAlignmentCheckFlag();

}  // namespace processor
