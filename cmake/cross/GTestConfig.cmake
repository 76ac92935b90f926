# SPDX-License-Identifier: GPL-3.0-or-later
# GoogleTest of the cross build: its targets come from cmake/CrossPackages.cmake.
if(NOT TARGET GTest::gtest)
  set(GTest_FOUND FALSE)
  set(GTest_NOT_FOUND_MESSAGE "GoogleTest is built only with TRAVENQUORIDEX_TESTS")
endif()
