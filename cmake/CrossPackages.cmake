# SPDX-License-Identifier: GPL-3.0-or-later
# What the cross build takes from Debian's host packages: the headers of nlohmann-json and
# CLI11, seen without the rest of the host's /usr/include (whose C library headers are not
# Windows'), and GoogleTest, built from Debian's googletest sources by the cross compiler.
# find_package() finds them through the small package files in cmake/cross/.
set(TQ_HOST_HEADERS ${CMAKE_BINARY_DIR}/host-headers)
foreach(folder IN ITEMS nlohmann CLI)
  if(NOT EXISTS ${TQ_HOST_HEADERS}/${folder} AND EXISTS /usr/include/${folder})
    file(MAKE_DIRECTORY ${TQ_HOST_HEADERS})
    file(CREATE_LINK /usr/include/${folder} ${TQ_HOST_HEADERS}/${folder} SYMBOLIC)
  endif()
endforeach()
set(nlohmann_json_DIR ${PROJECT_SOURCE_DIR}/cmake/cross CACHE PATH "" FORCE)
set(CLI11_DIR ${PROJECT_SOURCE_DIR}/cmake/cross CACHE PATH "" FORCE)

if(TRAVENQUORIDEX_TESTS)
  set(TQ_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources (Debian: googletest)")
  if(NOT EXISTS ${TQ_GOOGLETEST_SOURCE}/CMakeLists.txt)
    message(FATAL_ERROR "No GoogleTest sources at ${TQ_GOOGLETEST_SOURCE}: apt-get install googletest")
  endif()
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
  add_subdirectory(${TQ_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
  foreach(lib IN ITEMS gtest gtest_main gmock gmock_main)
    if(TARGET ${lib} AND NOT TARGET GTest::${lib})
      add_library(GTest::${lib} ALIAS ${lib})
    endif()
  endforeach()
  set(GTest_DIR ${PROJECT_SOURCE_DIR}/cmake/cross CACHE PATH "" FORCE)
endif()
