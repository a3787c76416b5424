// Writes the arrays the start-up precalculation builds, one raw file each, for
// comparison outside the program.
#pragma once

namespace vantor {

// Runs the precalculation on the offline platform and writes each array into
// dir as <name>.<kind>: raw little-endian values, no header (.bgra 32-bit pixels
// as stored, .bin bytes, .i32 int32, .f32 float), all or none of them
// (tools/capture/dump.h). Returns the tool's exit status, after a message on
// standard error when dir is no directory or a file cannot be written.
int dump_precalc(const char* dir, bool force);

} // namespace vantor
