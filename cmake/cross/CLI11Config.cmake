# SPDX-License-Identifier: GPL-3.0-or-later
# Debian's CLI11 headers for the cross build (see cmake/CrossPackages.cmake).
if(NOT TARGET CLI11::CLI11)
  add_library(CLI11::CLI11 INTERFACE IMPORTED)
  set_target_properties(CLI11::CLI11 PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES ${TQ_HOST_HEADERS})
endif()
