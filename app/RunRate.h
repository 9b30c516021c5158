#pragma once
// What the status bar says of a run's speed.

#include <QString>
#include <cstdint>

namespace meshferry {

// "1:05": minutes and seconds, rounded to the second.
QString Clock(double Seconds);

// "12.3 MB/s, 0:05 left" while a run goes on, DoneBytes of TotalBytes done
// after Seconds of its own; "12.3 MB/s, 0:16 in all" once it is Over,
// however far it got. Nothing for a run of less than a megabyte, before a
// fifth of a second, or before a byte is done: a rate would mean nothing yet.
QString RateText(std::uint64_t DoneBytes, std::uint64_t TotalBytes, double Seconds, bool Over);

}  // namespace meshferry
