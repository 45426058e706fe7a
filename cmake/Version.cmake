# The version of a build, one rule for the programs and the Debian package:
# the project's version followed by the number of commits in the history of
# the checked-out commit, e.g. 2.0.231. Each commit adds one, so every later
# build orders after every earlier one (dpkg --compare-versions), and an
# apt upgrade replaces an installed build with a newer one.
#   - VELMO_VERSION_OVERRIDE, when set, is taken as it is (the Debian build
#     passes the version of debian/changelog, so that the programs say what
#     the package says; the package test builds an older version this way);
#   - outside a git checkout (a tree exported without its history) the fixed
#     value in packaging/version is used.
# Included by the top CMakeLists.txt it sets VELMO_VERSION; run as a script,
#   cmake -P cmake/Version.cmake
# it prints the version (scripts/package.sh names the package with it).
if(CMAKE_SCRIPT_MODE_FILE)
  get_filename_component(_velmo_src "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
  file(STRINGS "${_velmo_src}/CMakeLists.txt" _velmo_project REGEX "^project\\(Velmo VERSION ")
  string(REGEX REPLACE "^project\\(Velmo VERSION ([0-9.]+).*" "\\1" _velmo_base "${_velmo_project}")
  if(NOT DEFINED VELMO_VERSION_OVERRIDE AND DEFINED ENV{VELMO_VERSION_OVERRIDE})
    set(VELMO_VERSION_OVERRIDE "$ENV{VELMO_VERSION_OVERRIDE}")
  endif()
else()
  set(_velmo_src "${CMAKE_SOURCE_DIR}")
  set(_velmo_base "${PROJECT_VERSION}")
  set(VELMO_VERSION_OVERRIDE "" CACHE STRING "The version the programs and the package carry instead of the one from the history")
endif()

if(NOT "${VELMO_VERSION_OVERRIDE}" STREQUAL "")
  set(VELMO_VERSION "${VELMO_VERSION_OVERRIDE}")
else()
  set(_velmo_count "")
  find_program(_velmo_git git)
  if(_velmo_git)
    execute_process(COMMAND "${_velmo_git}" -C "${_velmo_src}" rev-list --count HEAD
      OUTPUT_VARIABLE _velmo_count OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE _velmo_rc)
    if(NOT _velmo_rc EQUAL 0)
      set(_velmo_count "")
    endif()
  endif()
  if(_velmo_count MATCHES "^[0-9]+$")
    set(VELMO_VERSION "${_velmo_base}.${_velmo_count}")
    if(NOT CMAKE_SCRIPT_MODE_FILE)
      # A commit changes the count: configure again when HEAD moves.
      execute_process(COMMAND "${_velmo_git}" -C "${_velmo_src}" rev-parse --path-format=absolute --git-path HEAD
        --symbolic-full-name HEAD OUTPUT_VARIABLE _velmo_refs OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
      string(REPLACE "\n" ";" _velmo_refs "${_velmo_refs}")
      list(GET _velmo_refs 0 _velmo_head)
      set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${_velmo_head}")
      list(LENGTH _velmo_refs _velmo_n)
      if(_velmo_n GREATER 1)
        list(GET _velmo_refs 1 _velmo_branch)
        execute_process(COMMAND "${_velmo_git}" -C "${_velmo_src}" rev-parse --path-format=absolute --git-path "${_velmo_branch}"
          OUTPUT_VARIABLE _velmo_ref OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
        if(EXISTS "${_velmo_ref}")
          set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${_velmo_ref}")
        endif()
      endif()
    endif()
  else()
    file(STRINGS "${_velmo_src}/packaging/version" VELMO_VERSION LIMIT_COUNT 1)
  endif()
endif()
# What a Debian upstream version may hold, starting with a digit.
if(NOT VELMO_VERSION MATCHES "^[0-9][0-9A-Za-z.+~]*$")
  message(FATAL_ERROR "Velmo: \"${VELMO_VERSION}\" is no version (digits, letters and . + ~ only, a digit first)")
endif()

if(CMAKE_SCRIPT_MODE_FILE)
  execute_process(COMMAND "${CMAKE_COMMAND}" -E echo "${VELMO_VERSION}")
endif()
