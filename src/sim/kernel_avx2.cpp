// Built with the compile options for this instruction set (see CMakeLists.txt).
#define KERNEL_NAME KernelAvx2
#include "kernel.inc"
