// velk: scales a legislators-by-roll-calls vote matrix. The run takes no
// arguments; it reads "VELKSTRT_2006.DAT" in the directory it starts in.
#include <iostream>

#include "driver/clock.hpp"
#include "driver/run.hpp"

int main() {
  std::ios::sync_with_stdio(false);
  velk::driver::SystemClock clock;
  return velk::driver::runVelk(clock, ".", std::cout, std::cerr);
}
