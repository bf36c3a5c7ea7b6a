#pragma once
#include "builder/high/b.h"
