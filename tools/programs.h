// The bodies of the three programs.  Each runs one command line and returns
// the exit status; main() runs it once through exifmain.  A harness that
// runs a body again in the same process (the fuzz targets) calls the reset
// first, which puts the program's option state back as it is at start, and
// sets optind to 0 for a fresh option scan.
#pragma once

int shotinfo_main(int argc, char **argv);
void shotinfo_reset();

int shotclock_main(int argc, char **argv);
void shotclock_reset();

int shotnote_main(int argc, char **argv);
void shotnote_reset();
