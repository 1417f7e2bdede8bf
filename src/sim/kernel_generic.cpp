// Built with the target's baseline options, for every processor without
// instruction-set builds of its own.
#define KERNEL_NAME KernelGeneric
#include "kernel.inc"
