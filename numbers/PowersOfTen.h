#pragma once
#include <array>
#include <cstddef>

namespace meshferry {

// 10^0 ... 10^(Count - 1) in T, computed at compile time; the caller picks a
// T that holds the largest exactly.
template <class T, std::size_t Count>
constexpr std::array<T, Count> PowersOfTen() {
  std::array<T, Count> Powers{};
  T Power = 1;
  for (auto& Entry : Powers) {
    Entry = Power;
    Power *= 10;
  }
  return Powers;
}

}  // namespace meshferry
