# The install rules, in one of two layouts:
# - a working copy in one folder, as build/out is (the default):
#     cmake --install build --prefix /tmp/velmo
#   gives the two programs, their empty Data folder, a PeiZhi.ini with every
#   key empty, the manual and the launchers' picture, side by side; it runs
#   from there like build/out, keeping everything beside itself;
# - the Debian package's layout (-DVELMO_PACKAGE_LAYOUT=ON, which debian/rules
#   sets; dh_auto_install installs it): programs and their read-only files in
#   <prefix>/lib/velmo with a file Installed.conf that sends the programs to
#   the system's places for what they write: the settings in /etc/velmo, the
#   database in /var/lib/velmo (the maintainer scripts in debian/ make both).
# A copy run from build/out has no Installed.conf and keeps everything beside
# itself. Installing builds nothing (no tests): it installs what is built.
option(VELMO_PACKAGE_LAYOUT "Install the Debian package's layout below the prefix, not a working copy in one folder" OFF)
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)
set(VELMO_PROGRAM_DIR lib/velmo)
set(VELMO_FULL_PROGRAM_DIR ${CMAKE_INSTALL_PREFIX}/${VELMO_PROGRAM_DIR})
set(VELMO_LAUNCHER ${CMAKE_INSTALL_PREFIX}/bin/velmo)
set(VELMO_PKG ${CMAKE_BINARY_DIR}/packaging)
# The id software centres know Velmo by (packaging/velmo.metainfo.xml.in).
set(VELMO_APPSTREAM_ID internal.velmo.Velmo)
# The date of the release: the date of the package's changelog entry when
# dpkg builds it (SOURCE_DATE_EPOCH), so that the same tree gives the same files.
string(TIMESTAMP VELMO_RELEASE_DATE "%Y-%m-%d" UTC)

configure_file(${CMAKE_CURRENT_LIST_DIR}/Installed.conf.in ${VELMO_PKG}/Installed.conf @ONLY)
configure_file(${CMAKE_CURRENT_LIST_DIR}/velmo.in ${VELMO_PKG}/velmo @ONLY)
configure_file(${CMAKE_CURRENT_LIST_DIR}/velmo-backup.service.in ${VELMO_PKG}/velmo-backup.service @ONLY)
configure_file(${CMAKE_CURRENT_LIST_DIR}/velmo.metainfo.xml.in ${VELMO_PKG}/${VELMO_APPSTREAM_ID}.metainfo.xml @ONLY)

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
  DEPENDS ${CMAKE_SOURCE_DIR}/cmake/DefaultPeiZhi.cmake ${CMAKE_SOURCE_DIR}/shared/JobProtocol.h)
add_custom_target(velmo_package_files ALL DEPENDS ${VELMO_ICONS} ${VELMO_PKG}/PeiZhi.ini)

if(NOT VELMO_PACKAGE_LAYOUT)
  install(TARGETS VelmoClien Tessaro RUNTIME DESTINATION .)
  install(DIRECTORY DESTINATION Data)
  install(FILES ${VELMO_PKG}/PeiZhi.ini ${CMAKE_SOURCE_DIR}/docs/使用说明书.html DESTINATION .)
  install(FILES ${VELMO_PKG}/icons/256x256/apps/velmo.png DESTINATION .)
else()
  # Where this system's systemd looks for the units of packages.
  pkg_get_variable(VELMO_SYSTEMD_UNIT_DIR systemd systemdsystemunitdir)
  if(NOT VELMO_SYSTEMD_UNIT_DIR)
    set(VELMO_SYSTEMD_UNIT_DIR /lib/systemd/system)
  endif()
  install(TARGETS VelmoClien Tessaro RUNTIME DESTINATION ${VELMO_PROGRAM_DIR})
  install(FILES ${VELMO_PKG}/Installed.conf ${CMAKE_SOURCE_DIR}/docs/使用说明书.html DESTINATION ${VELMO_PROGRAM_DIR})
  install(FILES ${VELMO_PKG}/PeiZhi.ini DESTINATION ${VELMO_PROGRAM_DIR} RENAME PeiZhi.ini.default)
  install(PROGRAMS ${VELMO_PKG}/velmo DESTINATION bin)
  install(FILES ${CMAKE_CURRENT_LIST_DIR}/velmo.desktop DESTINATION share/applications)
  install(FILES ${VELMO_PKG}/${VELMO_APPSTREAM_ID}.metainfo.xml DESTINATION share/metainfo)
  foreach(size ${VELMO_ICON_SIZES})
    install(FILES ${VELMO_PKG}/icons/${size}x${size}/apps/velmo.png DESTINATION share/icons/hicolor/${size}x${size}/apps)
  endforeach()
  install(FILES ${CMAKE_SOURCE_DIR}/docs/使用说明书.html ${CMAKE_SOURCE_DIR}/README.md DESTINATION share/doc/velmo)
  install(FILES ${CMAKE_CURRENT_LIST_DIR}/velmo.1 DESTINATION share/man/man1)
  install(FILES ${VELMO_PKG}/velmo-backup.service ${CMAKE_CURRENT_LIST_DIR}/velmo-backup.timer
    DESTINATION ${VELMO_SYSTEMD_UNIT_DIR})
endif()

if(BUILD_TESTING)
  # Builds this tree's package (an older build of it, then this one), installs
  # the older one into the machine with apt, upgrades it with apt, uses it as
  # users of the practice, runs the scheduled backup, and removes what it
  # made. Root only, and only on a machine where Velmo was never installed;
  # skipped otherwise. Two package builds on a loaded machine take a while.
  add_test(NAME package_install COMMAND ${CMAKE_CURRENT_LIST_DIR}/test-package.sh ${CMAKE_BINARY_DIR})
  set_tests_properties(package_install PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 2400 RUN_SERIAL ON)
  # The package test refuses a machine with an installation of its own, and
  # touches nothing there (shown on a stand-in installation in a folder).
  add_test(NAME package_test_guard COMMAND ${CMAKE_CURRENT_LIST_DIR}/test-package-guard.sh)
  # What desktops and software centres read of the package.
  find_program(VELMO_DESKTOP_FILE_VALIDATE desktop-file-validate)
  if(VELMO_DESKTOP_FILE_VALIDATE)
    add_test(NAME package_desktop_file COMMAND ${VELMO_DESKTOP_FILE_VALIDATE} ${CMAKE_CURRENT_LIST_DIR}/velmo.desktop)
    set_tests_properties(package_desktop_file PROPERTIES FAIL_REGULAR_EXPRESSION "warning|error")
  endif()
  find_program(VELMO_APPSTREAMCLI appstreamcli)
  if(VELMO_APPSTREAMCLI)
    add_test(NAME package_appstream COMMAND ${VELMO_APPSTREAMCLI} validate --no-net ${VELMO_PKG}/${VELMO_APPSTREAM_ID}.metainfo.xml)
  endif()
endif()
