#pragma once
// Where the process looks for the libraries it loads while it runs.
#ifdef _WIN32
#include <windows.h>
#endif

namespace fennick {

// Called first thing in main: from then on a library loaded by name comes
// from the system folder only, never from the executable's folder (often
// Downloads), the current folder or PATH; the engine names its own folder.
inline void load_libraries_from_the_system_folder() {
#ifdef _WIN32
  SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
#endif
}

}  // namespace fennick
