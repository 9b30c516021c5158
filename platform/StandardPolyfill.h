#pragma once
// What the C++20 library of Debian's emscripten lacks, under the standard
// names, each offered only where the library's own feature test says it is
// missing, so that the core is written against the standard alone. The
// emscripten build puts this header in front of every unit; no other build
// sees it.

#include <version>

#include <charconv>
#include <cstring>
#include <memory>
#include <type_traits>

#include "FloatText.h"

namespace std {

#ifndef __cpp_lib_bit_cast
template <class To, class From>
  requires(sizeof(To) == sizeof(From) && is_trivially_copyable_v<To> && is_trivially_copyable_v<From>)
constexpr To bit_cast(const From& Value) noexcept {
  return __builtin_bit_cast(To, Value);
}
#endif

#ifndef __cpp_lib_smart_ptr_for_overwrite
template <class T>
  requires is_unbounded_array_v<T>
unique_ptr<T> make_unique_for_overwrite(size_t Count) {
  return unique_ptr<T>(new remove_extent_t<T>[Count]);
}
#endif

#ifndef __cpp_lib_to_chars
inline to_chars_result to_chars(char* First, char* Last, float Value) {
  return meshferry::FloatToChars(First, Last, Value);
}
inline to_chars_result to_chars(char* First, char* Last, double Value) {
  return meshferry::FloatToChars(First, Last, Value);
}
inline to_chars_result to_chars(char* First, char* Last, float Value, chars_format Form) {
  return meshferry::FloatToChars(First, Last, Value, Form);
}
inline to_chars_result to_chars(char* First, char* Last, double Value, chars_format Form) {
  return meshferry::FloatToChars(First, Last, Value, Form);
}
inline to_chars_result to_chars(char* First, char* Last, double Value, chars_format Form, int Precision) {
  return meshferry::FloatToChars(First, Last, Value, Form, Precision);
}
inline from_chars_result from_chars(const char* First, const char* Last, float& Value,
                                    chars_format = chars_format::general) {
  return meshferry::FloatFromChars(First, Last, Value);
}
inline from_chars_result from_chars(const char* First, const char* Last, double& Value,
                                    chars_format = chars_format::general) {
  return meshferry::FloatFromChars(First, Last, Value);
}
#endif

}  // namespace std
