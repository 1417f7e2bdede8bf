// Built with the compile options for this instruction set (see CMakeLists.txt).
#define KERNEL_NAME KernelSse2
#include "kernel.inc"
