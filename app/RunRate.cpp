/*
 * Turns bytes done and seconds elapsed into a speed and a time, assuming the average rate holds.
 */
#include "app/RunRate.h"

#include <algorithm>
#include <cmath>

namespace meshferry {

QString Clock(double Seconds) {
  // Rounding before the split shows 59.6 as 1:00, not 0:60.
  const long Whole = std::lround(std::max(0.0, Seconds));
  return QString("%1:%2").arg(Whole / 60).arg(Whole % 60, 2, 10, QChar('0'));
}

QString RateText(std::uint64_t DoneBytes, std::uint64_t TotalBytes, double Seconds, bool Over) {
  if (Seconds < 0.2 || DoneBytes == 0 || TotalBytes < 1'000'000) return {};
  const double Rate = double(DoneBytes) / Seconds;
  const QString Speed = QString("%1 MB/s, ").arg(Rate / 1e6, 0, 'f', 1);
  // Returning here also keeps the unsigned subtraction below from wrapping.
  if (Over || DoneBytes >= TotalBytes) return Speed + Clock(Seconds) + " in all";
  return Speed + Clock(double(TotalBytes - DoneBytes) / Rate) + " left";
}

}  // namespace meshferry
