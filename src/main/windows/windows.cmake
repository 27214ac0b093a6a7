# The Windows program's resources (icon group, version, manifest), from the Win32 shell backend.
velk_win32_resources(velkarithe)
# Release builds ship without symbols: about half the size.
target_link_options(velkarithe PRIVATE $<$<CONFIG:Release,MinSizeRel>:-s>)
