#include "support/figures.h"
