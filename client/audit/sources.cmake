# Every source of this area.
file(GLOB_RECURSE _area_sources CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/client/audit/*.cpp ${CMAKE_SOURCE_DIR}/client/audit/*.h)
list(APPEND VELMO_CLIENT_SOURCES ${_area_sources})
