#pragma once
#include "common/value.h"
#include "dat/unlisted.h"
