#pragma once
#include "dat/reader.h"
