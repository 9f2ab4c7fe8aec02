#pragma once

#include "editor/view/View.h"
#include "platform/Pixels.h"
