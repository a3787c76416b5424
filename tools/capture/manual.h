// The tool's manual page, made at build time from its template
// (vantor-capture.1.in) and the table of options, so that the page names every
// option, its value and the tool's numbers as --help does.
#pragma once
#include <cstdio>
#include <string>

namespace vantor {

// Copies the template to out, with
// - a line "@OPTION name@" as the opening of that option's entry, after its
//   group's title where it opens a group;
// - a line "@PRESETS@" as the list of presets;
// - in every other line, the words of expand_capture_text, @RANGE@ and
//   @DEFAULT@ those of the option whose entry it is in.
// Every option must have one entry, in the table's order. False, with the
// reason in *error, for a template that breaks that or holds an unknown word.
bool write_capture_manual(std::FILE* in, std::FILE* out, std::string* error);

} // namespace vantor
