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
