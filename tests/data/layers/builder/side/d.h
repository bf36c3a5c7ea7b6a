#pragma once
#include "builder/low/a.h"
#include "builder/high/c.h"
