#include "platform/process/randomgenerator.h"

#include <cstdint>
#include <random>

namespace Platform {

namespace {

// mt19937's sequence is fixed by the C++ standard, so it is the same on
// every platform and compiler.
std::mt19937 &generator()
{
    static std::mt19937 engine;
    return engine;
}

} // namespace

double Rnd()
{
    return double(generator()()) / 4294967296.0;
}

void restartRandomSequence()
{
    generator() = std::mt19937();
}

} // namespace Platform
