#pragma once
// The program's arguments as UTF-8, whatever the system handed main(): on
// Windows main() gets them in the ANSI code page, which cannot hold every
// file name, so they are read again from the wide command line there.
#include <string>
#include <vector>

namespace fennick {

// argv[1] onwards.
std::vector<std::string> program_arguments(int argc, char** argv);

}  // namespace fennick
