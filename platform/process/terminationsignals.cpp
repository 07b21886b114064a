#include "platform/process/terminationsignals.h"

#include <csignal>

namespace {

volatile std::sig_atomic_t requested = 0;

extern "C" void noteTermination(int)
{
    requested = 1;
}

} // namespace

namespace Platform {

void catchTerminationSignals()
{
    std::signal(SIGTERM, noteTermination);
    std::signal(SIGINT, noteTermination);
}

bool terminationRequested()
{
    return requested != 0;
}

} // namespace Platform
