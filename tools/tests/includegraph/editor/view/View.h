#pragma once

#include "platform/Pixels.h"
