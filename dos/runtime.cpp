// Placeholder until the run time lands.
#include "dos/dos.h"
