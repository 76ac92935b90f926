// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

// The folder of the sample scenario files, for the help: beside an installed program where it
// is installed (the Debian package: /usr/share/travenquoridex/samples/scenarios; the Windows
// zip: samples/scenarios beside the .exe), else the source tree's samples/scenarios/ it was
// built from. UTF-8, ending in a separator.
std::string ScenarioSamplesDir();
