#pragma once

// The model lives in its own namespace because a global variable named `kill`
// would take over the C library's kill() symbol at link time.
namespace sim {

// Gray-Scott parameters. Nothing in the program writes them; StepReaction
// reads them afresh at every step.
extern double feed;   // F: U is fed towards 1, both species drain at this rate
extern double kill;   // k: the further removal of V
extern double diffU;  // Du: diffusion rate of U
extern double diffV;  // Dv: diffusion rate of V

}  // namespace sim
