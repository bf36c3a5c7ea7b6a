#pragma once
#include <vector>
#include "builder/high/b.h"
