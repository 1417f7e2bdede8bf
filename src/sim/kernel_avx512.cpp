// Built with the compile options for this instruction set (see CMakeLists.txt).
#define KERNEL_NAME KernelAvx512
#include "kernel.inc"
