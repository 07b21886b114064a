#include "about.h"

About *About::instance()
{
    return nullptr;
}

void About::TrimSystemMenu() {}

void About::MainLoop() {}

About::About() = default;
