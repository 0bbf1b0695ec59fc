// The entry point of each program, built once per program with SHOT_PROGRAM
// naming its body.
#include "exif.h"
#include "programs.h"

int main(int argc, char **argv) { exifmain(SHOT_PROGRAM, argc, argv); }
