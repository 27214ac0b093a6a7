# Warnings are errors in our own code; third-party code (GoogleTest) is compiled without them.
add_library(velk_warnings INTERFACE)
if(MSVC)
  target_compile_options(velk_warnings INTERFACE /W4 /WX)
else()
  target_compile_options(velk_warnings INTERFACE -Wall -Wextra -Wpedantic -Wshadow -Wconversion
    -Wsign-conversion -Wnon-virtual-dtor -Wold-style-cast -Werror)
endif()
