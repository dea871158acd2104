#include "tools/outputs/writer.h"
