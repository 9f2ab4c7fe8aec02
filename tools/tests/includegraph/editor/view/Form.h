#pragma once

#include "core/show/Writer.h"
