#ifndef VRILLANE_SAVERPROGRAM_H
#define VRILLANE_SAVERPROGRAM_H

#include "saver/saverarguments.h"

#include <optional>

// The program as Windows starts a screen saver (saver/saverarguments.h).
namespace SaverProgram {

// What the command line asks of the saver, when the program takes it as a
// saver's: run as a .scr file, or given one of the saver's own arguments.
std::optional<SaverArguments::Request> request(int argc, char **argv);

// The whole run for that request; the exit status.
int run(int &argc, char **argv, const SaverArguments::Request &request);

} // namespace SaverProgram

#endif
