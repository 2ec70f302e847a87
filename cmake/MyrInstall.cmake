# Installation (cmake --install BUILD --prefix PREFIX) and the Debian package (cpack -G DEB):
# the two programs, the engine library with its soname, its C header and pkg-config file, the
# desktop entry, AppStream metadata, icons, man pages and bash completion.
include(GNUInstallDirs)

install(TARGETS myradmin myrcfg RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The engine is built as libvelko32.so, its soname too (the name the programs load and look
# for); installed, it is the versioned file with the usual links.
set(MYR_ENGINE_LIBFILE libvelko32.so.${MYR_ENGINE_LIBRARY_VERSION})
install(FILES $<TARGET_FILE:velko32> DESTINATION ${CMAKE_INSTALL_LIBDIR}
        RENAME ${MYR_ENGINE_LIBFILE})
install(CODE "
  set(dir \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}\")
  file(CREATE_LINK ${MYR_ENGINE_LIBFILE} \"\${dir}/libvelko32.so.${MYR_ENGINE_SOVERSION}\" SYMBOLIC)
  file(CREATE_LINK ${MYR_ENGINE_LIBFILE} \"\${dir}/libvelko32.so\" SYMBOLIC)
")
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

# Man pages: myradmin's is written; myrcfg's is made from its --help and --version by help2man.
install(FILES ${PROJECT_SOURCE_DIR}/packaging/myradmin.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
find_program(MYR_HELP2MAN help2man)
if(MYR_HELP2MAN)
  add_custom_command(
    OUTPUT ${PROJECT_BINARY_DIR}/packaging/myrcfg.1
    COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0
            ${MYR_HELP2MAN} --no-info --no-discard-stderr
            --name "administer the MYR database engine's configuration from the command line"
            --output ${PROJECT_BINARY_DIR}/packaging/myrcfg.1 $<TARGET_FILE:myrcfg>
    DEPENDS myrcfg
    COMMENT "Man page myrcfg.1 from myrcfg --help"
    VERBATIM)
  add_custom_target(myr_manpages ALL DEPENDS ${PROJECT_BINARY_DIR}/packaging/myrcfg.1)
  install(FILES ${PROJECT_BINARY_DIR}/packaging/myrcfg.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
else()
  message(WARNING "help2man was not found: myrcfg.1 is not made (scripts/setup.sh installs it)")
endif()

# The Debian package. Its dependencies are Debian's package names.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME myr-administrator)
set(CPACK_PACKAGE_VENDOR "MYR")
set(CPACK_PACKAGE_CONTACT "MYR Administrator maintainers <maintainers@myr.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Administration tool of the MYR desktop database engine")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION database)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "libqt6core6 (>= 6.4), libqt6gui6 (>= 6.4), libqt6widgets6 (>= 6.4), libc6, libstdc++6, libgcc-s1, unixodbc, odbcinst")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libsqliteodbc")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "The administration tool of the MYR desktop database engine (myradmin), its command-line\n counterpart (myrcfg) and the engine library libvelko32.so with its C header.")
include(CPack)
