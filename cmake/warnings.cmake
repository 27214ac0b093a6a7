# Warnings in our own code; third-party code (GoogleTest) is compiled without them. The presets and
# CI make them errors; a plain configure does not, so a packager's newer compiler, which finds new
# things to warn about, still builds the release.
option(VELKARITHE_WERROR "Treat warnings in our own code as errors" OFF)
add_library(velk_warnings INTERFACE)
if(MSVC)
  target_compile_options(velk_warnings INTERFACE /W4 $<$<BOOL:${VELKARITHE_WERROR}>:/WX>)
else()
  target_compile_options(velk_warnings INTERFACE -Wall -Wextra -Wpedantic -Wshadow -Wconversion
    -Wsign-conversion -Wnon-virtual-dtor -Wold-style-cast $<$<BOOL:${VELKARITHE_WERROR}>:-Werror>)
endif()
# GCC 12 reports overlapping copies inside std::string's operator+ at -O3 that cannot happen
# (GCC bug 105651); without this the release preset stops on library code it wrongly flags. Only
# optimised builds, so the debug compile commands that clang-tidy reads stay free of the option.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  target_compile_options(velk_warnings INTERFACE $<$<NOT:$<CONFIG:Debug>>:-Wno-restrict>)
endif()
