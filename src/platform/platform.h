// Stand-in for the platform contract until the platform room lands: only the
// two facts the progress line needs, with their POSIX implementation in
// termfacts_posix.cpp. The platform room's header declares the same.
#pragma once

// Whether standard error is a terminal (a console).
bool errterm();

// Size in bytes of the open input rs.infile; -1 when unknown.
long long insize();
