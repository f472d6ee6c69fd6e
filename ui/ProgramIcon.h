// The program's icon, from the resources built into the program, at every
// size it ships (32 to 256 pixels).
#pragma once

#include <QIcon>

QIcon ProgramIcon();
