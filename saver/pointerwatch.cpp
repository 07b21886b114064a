/*
 * Compares each position with the starting one, not the previous one, so a slow drift adds up
 * until it ends the saver.
 */
#include "saver/pointerwatch.h"

#include <cstdlib>

PointerWatch::PointerWatch(int tolerance)
    : m_tolerance(tolerance)
{
}

void PointerWatch::start(int x, int y)
{
    m_started = true;
    m_x = x;
    m_y = y;
}

bool PointerWatch::endsAt(int x, int y)
{
    if (!m_started) {
        start(x, y);
        return false;
    }
    // In 64 bits: screen coordinates far apart must not overflow.
    const long long dx = std::llabs((long long)x - m_x);
    const long long dy = std::llabs((long long)y - m_y);
    // With a tolerance of 4, a move of 4 is ignored and one of 5 counts.
    return dx > m_tolerance || dy > m_tolerance;
}
