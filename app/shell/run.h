// The Dizoda's program: settings, window, commands, and the wait for a port
// that is still finishing when the window has gone.
#pragma once

#include "lib/command_host.h"

namespace dizoda {

// Runs the Dizoda with the host that make_host builds; returns the process's
// exit status. Start-up failures print their message and return 1.
int run(const HostFactory& make_host);

}  // namespace dizoda
