#pragma once
#include "tools/options.h"
#include "tools/inputs/reader.h"
