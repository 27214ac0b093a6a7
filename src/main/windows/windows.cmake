# The Windows program's resources (icon group, version, manifest), from the Win32 shell backend.
velk_win32_resources(velkarithe)
