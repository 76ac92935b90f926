# SPDX-License-Identifier: GPL-3.0-or-later
# The version of the host's package, whose headers the cross build uses.
include(/usr/share/cmake/CLI11/CLI11ConfigVersion.cmake)
