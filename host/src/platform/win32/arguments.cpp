#include "platform/arguments.h"

#include <windows.h>
#include <shellapi.h>

#include "platform/win32/wide.h"
#include "platform/win32/win32_util.h"

namespace fennick {

std::vector<std::string> program_arguments(int argc, char** argv) {
  int count = 0;
  const LocalMemory<LPWSTR> wide(CommandLineToArgvW(GetCommandLineW(), &count));
  std::vector<std::string> out;
  if (wide && count == argc) {
    for (int i = 1; i < count; ++i) out.push_back(narrow(wide.get()[i]));
    return out;
  }
  // The C runtime split the line differently: its reading, as it is.
  for (int i = 1; i < argc; ++i) out.emplace_back(argv[i]);
  return out;
}

}  // namespace fennick
