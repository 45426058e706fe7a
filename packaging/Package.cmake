# The installed copy and its Debian package (built with `cpack -G DEB`, see
# scripts/package.sh). Programs and their read-only files go into
# <prefix>/lib/velmo with a file Installed.conf that sends the programs to the
# system's places for what they write: the settings in /etc/velmo, the
# database in /var/lib/velmo (the maintainer scripts make both). A copy run
# from build/out has no Installed.conf and keeps everything beside itself.
# The install rules are the package's: the paths the programs are told are
# those of a package installed into /usr, whatever this tree's prefix.
# Packing installs what is built already; it builds nothing (no tests) itself.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)
set(VELMO_PREFIX /usr)
set(VELMO_PROGRAM_DIR lib/velmo)
set(VELMO_FULL_PROGRAM_DIR ${VELMO_PREFIX}/${VELMO_PROGRAM_DIR})
set(VELMO_LAUNCHER ${VELMO_PREFIX}/bin/velmo)
set(VELMO_PKG ${CMAKE_BINARY_DIR}/packaging)

configure_file(${CMAKE_CURRENT_LIST_DIR}/Installed.conf.in ${VELMO_PKG}/Installed.conf @ONLY)
configure_file(${CMAKE_CURRENT_LIST_DIR}/velmo.in ${VELMO_PKG}/velmo @ONLY)

# The picture of the launchers, painted by the program's own code, in the
# icon theme's sizes; and the PeiZhi.ini a user's folder starts with.
add_executable(velmo_write_icons ${CMAKE_CURRENT_LIST_DIR}/WriteIcons.cpp)
target_link_libraries(velmo_write_icons PRIVATE velmo_client)
set_target_properties(velmo_write_icons PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${VELMO_PKG})
set(VELMO_ICON_SIZES 48 64 128 256)
set(VELMO_ICONS)
foreach(size ${VELMO_ICON_SIZES})
  list(APPEND VELMO_ICONS ${VELMO_PKG}/icons/${size}x${size}/apps/velmo.png)
endforeach()
add_custom_command(OUTPUT ${VELMO_ICONS}
  COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen $<TARGET_FILE:velmo_write_icons> ${VELMO_PKG}/icons ${VELMO_ICON_SIZES}
  DEPENDS velmo_write_icons)
add_custom_command(OUTPUT ${VELMO_PKG}/PeiZhi.ini
  COMMAND ${CMAKE_COMMAND} -DOUT=${VELMO_PKG} -P ${CMAKE_SOURCE_DIR}/cmake/DefaultPeiZhi.cmake
  DEPENDS ${CMAKE_SOURCE_DIR}/cmake/DefaultPeiZhi.cmake)
foreach(doc changelog.Debian velmo.1)
  add_custom_command(OUTPUT ${VELMO_PKG}/${doc}.gz
    COMMAND gzip -n -9 -c ${CMAKE_CURRENT_LIST_DIR}/debian/${doc} > ${VELMO_PKG}/${doc}.gz
    DEPENDS ${CMAKE_CURRENT_LIST_DIR}/debian/${doc})
endforeach()
add_custom_target(velmo_package_files ALL
  DEPENDS ${VELMO_ICONS} ${VELMO_PKG}/PeiZhi.ini ${VELMO_PKG}/changelog.Debian.gz ${VELMO_PKG}/velmo.1.gz)

# Two ways to install, one set of rules each:
# - a working copy in one folder, as build/out is (the default):
#     cmake --install build --prefix /tmp/velmo
#   gives the two programs, their empty Data folder, a PeiZhi.ini with every
#   key empty, the manual and the launchers' picture, side by side; it runs
#   from there like build/out, keeping everything beside itself;
# - the package's layout (component "package", left out of a plain install):
#   what cpack puts into the .deb, below.
install(TARGETS VelmoClien Tessaro RUNTIME DESTINATION . COMPONENT folder)
install(DIRECTORY DESTINATION Data COMPONENT folder)
install(FILES ${VELMO_PKG}/PeiZhi.ini ${CMAKE_SOURCE_DIR}/docs/使用说明书.html DESTINATION . COMPONENT folder)
install(FILES ${VELMO_PKG}/icons/256x256/apps/velmo.png DESTINATION . COMPONENT folder)

install(TARGETS VelmoClien Tessaro RUNTIME DESTINATION ${VELMO_PROGRAM_DIR} COMPONENT package EXCLUDE_FROM_ALL)
install(FILES ${VELMO_PKG}/Installed.conf ${CMAKE_SOURCE_DIR}/docs/使用说明书.html DESTINATION ${VELMO_PROGRAM_DIR}
  COMPONENT package EXCLUDE_FROM_ALL)
install(FILES ${VELMO_PKG}/PeiZhi.ini DESTINATION ${VELMO_PROGRAM_DIR} RENAME PeiZhi.ini.default COMPONENT package EXCLUDE_FROM_ALL)
install(PROGRAMS ${VELMO_PKG}/velmo DESTINATION bin COMPONENT package EXCLUDE_FROM_ALL)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/velmo.desktop DESTINATION share/applications COMPONENT package EXCLUDE_FROM_ALL)
foreach(size ${VELMO_ICON_SIZES})
  install(FILES ${VELMO_PKG}/icons/${size}x${size}/apps/velmo.png DESTINATION share/icons/hicolor/${size}x${size}/apps
    COMPONENT package EXCLUDE_FROM_ALL)
endforeach()
install(FILES ${CMAKE_SOURCE_DIR}/docs/使用说明书.html ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_CURRENT_LIST_DIR}/debian/copyright
  ${VELMO_PKG}/changelog.Debian.gz DESTINATION share/doc/velmo COMPONENT package EXCLUDE_FROM_ALL)
install(FILES ${VELMO_PKG}/velmo.1.gz DESTINATION share/man/man1 COMPONENT package EXCLUDE_FROM_ALL)

set(CPACK_GENERATOR DEB)
# One package of the "package" component's files.
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};${PROJECT_NAME};package;/")
set(CPACK_PACKAGE_NAME velmo)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX ${VELMO_PREFIX})
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/deb)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_CONTACT "Velmo maintainers <velmo@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "case records of a psychological counselling practice")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Counsellors and office staff log in, file each client's counselling record
under a category tree they maintain, write it on a paper-like form of up to
four pages, find records again and print them or export them as Word
documents. The users of a practice share one encrypted database: add each of
them to the group velmo.")
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# dpkg-shlibdeps names every library the programs link; the rest is what they
# need beside them: the group tools of the maintainer scripts, Chinese glyphs.
# The generator prints through LibreOffice and lp where they are installed,
# and through its own page renderer where they are not.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "adduser, fonts-noto-cjk")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n, xdg-utils, libreoffice-writer-nogui | libreoffice-writer, cups-client")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "sqlcipher")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_CURRENT_LIST_DIR}/debian/postinst ${CMAKE_CURRENT_LIST_DIR}/debian/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)

# Builds this tree's package, installs it into the machine, uses it as two
# users of the practice, and removes it again. Root only; skipped otherwise.
if(BUILD_TESTING)
  add_test(NAME package_install COMMAND ${CMAKE_CURRENT_LIST_DIR}/test-package.sh ${CMAKE_BINARY_DIR})
  set_tests_properties(package_install PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 300)
endif()
