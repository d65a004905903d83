// Placeholder until this part of the console lands.
#include "console/console.h"
