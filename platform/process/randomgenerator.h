#ifndef VRILLANE_RANDOMGENERATOR_H
#define VRILLANE_RANDOMGENERATOR_H

// The program's uniform random numbers in [0, 1). Never seeded, so every run
// draws the same sequence: the About box's stars take the first values.
namespace Platform {

double Rnd();

// Back to the start of the sequence, for tests that need a fresh run.
void restartRandomSequence();

} // namespace Platform

#endif
