#pragma once
#include "bakers/baker.h"
#  include <tools/run/step.h>
