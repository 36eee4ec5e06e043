# Sets ZORV_VERSION from PROJECT_VERSION and the time of the source (see the top CMakeLists.txt),
# and ZORV_APP_ID, the desktop entry's name, which the program gives the desktop as its own.
set(ZORV_APP_ID org.example.zorv)
set(ZORV_COMMAND_NAME zorv)

set(source_epoch "")
find_package(Git QUIET)
if(Git_FOUND AND EXISTS ${PROJECT_SOURCE_DIR}/.git)
  execute_process(COMMAND ${GIT_EXECUTABLE} log -1 --format=%ct
                  WORKING_DIRECTORY ${PROJECT_SOURCE_DIR} OUTPUT_VARIABLE source_epoch
                  OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE git_result)
  if(NOT git_result EQUAL 0)
    set(source_epoch "")
  endif()
  # A new commit, checkout or merge moves HEAD's log: the build configures again and takes
  # the new time.
  execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse --absolute-git-dir
                  WORKING_DIRECTORY ${PROJECT_SOURCE_DIR} OUTPUT_VARIABLE git_dir
                  OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  foreach(moved logs/HEAD HEAD)
    if(git_dir AND EXISTS ${git_dir}/${moved})
      set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${git_dir}/${moved})
    endif()
  endforeach()
endif()
if(NOT source_epoch MATCHES "^[0-9]+$" AND "$ENV{SOURCE_DATE_EPOCH}" MATCHES "^[0-9]+$")
  set(source_epoch "$ENV{SOURCE_DATE_EPOCH}")
endif()

if(source_epoch MATCHES "^[0-9]+$")
  # string(TIMESTAMP) formats the time SOURCE_DATE_EPOCH names.
  set(saved_epoch "$ENV{SOURCE_DATE_EPOCH}")
  set(ENV{SOURCE_DATE_EPOCH} ${source_epoch})
  string(TIMESTAMP source_time "%Y%m%d.%H%M%S" UTC)
  string(TIMESTAMP ZORV_SOURCE_DATE "%Y-%m-%d" UTC)
  string(TIMESTAMP ZORV_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
  set(ENV{SOURCE_DATE_EPOCH} "${saved_epoch}")
  set(ZORV_VERSION "${PROJECT_VERSION}+${source_time}")
else()
  set(ZORV_VERSION "${PROJECT_VERSION}")
  string(TIMESTAMP ZORV_SOURCE_DATE "%Y-%m-%d" UTC)
  string(TIMESTAMP ZORV_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
endif()
message(STATUS "Zorv version ${ZORV_VERSION}")
