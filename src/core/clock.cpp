#include "core/clock.hpp"

#include <sys/time.h>

#include <ctime>

namespace velk::core {

namespace {
std::tm localNow(long* microseconds) {
  timeval tv{};
  gettimeofday(&tv, nullptr);
  std::time_t seconds = tv.tv_sec;
  std::tm local{};
  localtime_r(&seconds, &local);
  if (microseconds) *microseconds = tv.tv_usec;
  return local;
}
}  // namespace

Date SystemClock::date() {
  std::tm t = localNow(nullptr);
  return Date{t.tm_year + 1900, t.tm_mon + 1, t.tm_mday};
}

TimeOfDay SystemClock::timeOfDay() {
  long micro = 0;
  std::tm t = localNow(&micro);
  // A leap second reads as 60; the records have room for it, the seed too.
  return TimeOfDay{t.tm_hour, t.tm_min, t.tm_sec, static_cast<int>(micro / 10000)};
}

}  // namespace velk::core
