# Outside packages that libbrevant links.
pkg_check_modules(MINIZIP REQUIRED IMPORTED_TARGET minizip)
pkg_check_modules(TINYXML REQUIRED IMPORTED_TARGET tinyxml)
target_link_libraries(brevant_obj PUBLIC PkgConfig::MINIZIP PkgConfig::TINYXML)
pkg_check_modules(NETTLE REQUIRED IMPORTED_TARGET nettle)
target_link_libraries(brevant_obj PUBLIC PkgConfig::NETTLE)
target_link_libraries(brevant_obj PUBLIC vvwindow)
# Sound capture and playback of the voice modules (ALSA).
pkg_check_modules(VV_BREVANT_ALSA REQUIRED IMPORTED_TARGET alsa)
target_link_libraries(brevant_obj PUBLIC PkgConfig::VV_BREVANT_ALSA)
