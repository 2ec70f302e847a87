# Installation (cmake --install BUILD --prefix PREFIX; debian/ makes the Debian packages from
# it): the two programs, the engine library with its soname, its C header and pkg-config file,
# the desktop entry, AppStream metadata, icons, man pages and bash completion.
include(GNUInstallDirs)

install(TARGETS myradmin myrcfg RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The engine: libvelko32.so.4.0.0, the link libvelko32.so.4 (its soname, the name the programs
# load) and the development link libvelko32.so.
install(TARGETS velko32 LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(FILES ${PROJECT_SOURCE_DIR}/engine/include/velko.h
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

# pkg-config: paths relative to the prefix, so that an installed tree can be moved.
set(MYR_PC_LIBDIR "\${prefix}/${CMAKE_INSTALL_LIBDIR}")
set(MYR_PC_INCLUDEDIR "\${prefix}/${CMAKE_INSTALL_INCLUDEDIR}")
set(MYR_ENGINE_VERSION ${MYR_ENGINE_LIBRARY_VERSION})
configure_file(${PROJECT_SOURCE_DIR}/packaging/velko32.pc.in
               ${PROJECT_BINARY_DIR}/packaging/velko32.pc.in.configured @ONLY)
# ${prefix} is fixed at install time, so that --prefix decides it; the file is written where it
# is installed, never into the build tree.
install(CODE "
  file(READ \"${PROJECT_BINARY_DIR}/packaging/velko32.pc.in.configured\" pc)
  string(REGEX REPLACE \"^prefix=[^\\n]*\" \"prefix=\${CMAKE_INSTALL_PREFIX}\" pc \"\${pc}\")
  set(pcfile \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/pkgconfig/velko32.pc\")
  message(STATUS \"Installing: \${pcfile}\")
  file(WRITE \"\${pcfile}\" \"\${pc}\")
  list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"\${pcfile}\")
")

install(FILES ${PROJECT_SOURCE_DIR}/packaging/org.myr.MyrAdmin.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/org.myr.MyrAdmin.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${PROJECT_SOURCE_DIR}/resources/images/l_zav_db.png
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/32x32/apps RENAME myradmin.png)
install(FILES ${PROJECT_SOURCE_DIR}/resources/images/l_zav_db@2x.png
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/64x64/apps RENAME myradmin.png)
install(FILES ${PROJECT_SOURCE_DIR}/cli/myrcfg.bash
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME myrcfg)

# The man pages, written by hand.
install(FILES ${PROJECT_SOURCE_DIR}/packaging/myradmin.1 ${PROJECT_SOURCE_DIR}/packaging/myrcfg.1
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
