# Every source of this area; main.cpp is the client's entry, built on its own.
file(GLOB_RECURSE _area_sources CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/client/categories/*.cpp ${CMAKE_SOURCE_DIR}/client/categories/*.h ${CMAKE_SOURCE_DIR}/client/categories/*.qrc)
list(FILTER _area_sources EXCLUDE REGEX "/client/shell/main\\.cpp$")
list(APPEND VELMO_CLIENT_SOURCES ${_area_sources})
