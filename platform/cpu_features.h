// What the processor the program runs on offers, for the vector paths chosen at run time. The C
// library found this out once while loading the program; asking it costs nothing, where probing
// the processor again at start-up is slow under a hypervisor.
#pragma once

namespace cpu_features {

bool HasSsse3();
bool HasAvx2();
// AVX-512 Foundation, Byte and Word, and Vector Byte Manipulation, all usable.
bool HasAvx512Vbmi();

}  // namespace cpu_features
