// Placeholder until the picker lands.
#include "dirpick/dirpick.h"
