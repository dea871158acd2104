#include "dat/reader.h"
#include "tests/support/files.h"
