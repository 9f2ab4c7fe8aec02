// Forwarding header: the Qt event poster lives in core/ui (lumetra_core_ui); include
// core/ui/QtUiPoster.h instead. Kept until the editor units that still name this path move.
#pragma once

#include "core/ui/QtUiPoster.h"
