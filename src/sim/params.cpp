/*
 * Defines the four parameters with the values StepReaction computes its weights from.
 */
#include "params.h"

namespace sim {

double feed = 0.055;
double kill = 0.062;
double diffU = 1.0;
double diffV = 0.5;

}  // namespace sim
