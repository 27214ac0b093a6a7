/*
 * Loads the module by its fixed name, then asks it for the function; a failure at either step
 * gives null.
 */
#include "shell/win32/optional_functions.h"

namespace velk::shell::win32 {

FARPROC find_system_function(system_module module, const char* name) {
  HMODULE found = nullptr;
  switch (module) {
    case system_module::user32:
      found = LoadLibraryExW(L"user32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
      break;
    case system_module::shcore:
      found = LoadLibraryExW(L"shcore.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
      break;
    case system_module::comctl32:
      found = LoadLibraryW(L"comctl32.dll");
      break;
  }
  // No FreeLibrary follows, because the address is valid only while the module stays loaded.
  return found == nullptr ? nullptr : GetProcAddress(found, name);
}

}  // namespace velk::shell::win32
