// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QIcon>

// The application's icon: a chip with a downward arrow, drawn at 32 and 64 pixels.
QIcon AppIcon();
