// dirpick-driver: the picker's test driver on the real terminal.
#include "console/terminal.h"
#include "dirpick/dirpick.h"
#include "driver/driver.h"

int main() {
  // Without a controlling terminal the console says so on standard error.
  if (!console::StartTerminalConsole()) return 1;
  dirpick::InitDirpick();
  driver::RunDriver();
}
