#include "tests/support/byte_builder.h"
