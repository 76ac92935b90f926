# SPDX-License-Identifier: GPL-3.0-or-later
# Debian's nlohmann-json headers for the cross build (see cmake/CrossPackages.cmake).
if(NOT TARGET nlohmann_json::nlohmann_json)
  add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
  set_target_properties(nlohmann_json::nlohmann_json PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES ${TQ_HOST_HEADERS})
endif()
