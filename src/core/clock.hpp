// The run's only view of the date and the time of day.
//
// Everything clock-dependent (the header records, the seed, the timing lines,
// the closing records) reads it through this interface, so a test can fix it
// and with it every byte the run writes.
#pragma once

namespace velk::core {

struct Date {
  int year = 0;
  int month = 1;  // 1-12
  int day = 1;
};

struct TimeOfDay {
  int hour = 0;
  int minute = 0;
  int second = 0;
  int hundredths = 0;  // milliseconds / 10, truncated
  int secondsOfDay() const { return 3600 * hour + 60 * minute + second; }
};

class Clock {
 public:
  virtual ~Clock() = default;
  virtual Date date() = 0;
  virtual TimeOfDay timeOfDay() = 0;
};

// The local calendar and clock of the machine.
class SystemClock : public Clock {
 public:
  Date date() override;
  TimeOfDay timeOfDay() override;
};

// The seed of a run without one, from the time of day the run starts: the
// `seed` its log records, 1100 minute + 1000 second + 200 hundredths, and the
// `state` the random generator takes from it: the seed itself, or when the
// seed is 0 (at hh:00:00.00) 10000 hour + 100 minute + second + 1 of the
// same reading. The state is always a seed (1 to 2^31 - 2) that, given back,
// makes the same run. The batch program and the library both take it here.
struct ClockSeed {
  int seed = 0;
  int state = 0;
};
constexpr ClockSeed clockSeed(const TimeOfDay& t) {
  const int seed = 1100 * t.minute + 1000 * t.second + 200 * t.hundredths;
  return {seed, seed != 0 ? seed : 10000 * t.hour + 100 * t.minute + t.second + 1};
}

// A clock that always reads the same instant.
class FixedClock : public Clock {
 public:
  FixedClock(Date d, TimeOfDay t) : date_(d), time_(t) {}
  Date date() override { return date_; }
  TimeOfDay timeOfDay() override { return time_; }

 private:
  Date date_;
  TimeOfDay time_;
};

}  // namespace velk::core
