// Writes the arrays the start-up precalculation builds, one raw file each, for
// comparison outside the program.
#pragma once

namespace vantor {

// Runs the precalculation on the offline platform and writes each array into
// dir as <name>.<kind>: raw little-endian values, no header (.bgra 32-bit pixels
// as stored, .bin bytes, .i32 int32, .f32 float). False, with a message on
// standard error, when dir is not a writable directory or a write fails.
bool dump_precalc(const char* dir);

} // namespace vantor
