#pragma once
// How far a JSON string runs before a byte that needs a closer look: the
// quote, the backslash, a control byte and, when `highFrom` is below 0x100,
// every byte from `highFrom` up. Long answers are mostly such runs, so they
// are scanned sixteen bytes at a time where the machine allows it.
#include <cstddef>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace base {

template <unsigned highFrom>
constexpr bool JsonStopByte(unsigned char c) {
  return c < 0x20 || c == '"' || c == '\\' || c >= highFrom;
}

template <unsigned highFrom>
inline constexpr auto kJsonStopTable = [] {
  struct Table {
    bool stop[256];
  } t{};
  for (unsigned c = 0; c < 256; ++c) t.stop[c] = JsonStopByte<highFrom>(static_cast<unsigned char>(c));
  return t;
}();

#if defined(__SSE2__)
// One bit a byte of the sixteen at `s`, set for each stop byte.
template <unsigned highFrom>
inline int JsonStopMask(const char* s) {
  const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
  const __m128i lastControl = _mm_set1_epi8(0x1F);
  __m128i stop = _mm_or_si128(_mm_cmpeq_epi8(x, _mm_set1_epi8('"')), _mm_cmpeq_epi8(x, _mm_set1_epi8('\\')));
  stop = _mm_or_si128(stop, _mm_cmpeq_epi8(_mm_max_epu8(x, lastControl), lastControl));
  int mask = _mm_movemask_epi8(stop);
  if constexpr (highFrom == 0x80) {
    mask |= _mm_movemask_epi8(x);
  } else if constexpr (highFrom < 0x100) {
    const __m128i high = _mm_set1_epi8(static_cast<char>(highFrom));
    mask |= _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_max_epu8(x, high), x));
  }
  return mask;
}
#endif

// The first index from `p` on (up to `n`) that holds a stop byte, or `n`.
template <unsigned highFrom>
inline size_t JsonPlainRunEnd(const char* s, size_t p, size_t n) {
#if defined(__SSE2__)
  for (; p + 16 <= n; p += 16) {
    if (int mask = JsonStopMask<highFrom>(s + p)) return p + static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
  }
#endif
  // The tail, and short strings: one table look-up a byte.
  const bool* stop = kJsonStopTable<highFrom>.stop;
  while (p < n && !stop[static_cast<unsigned char>(s[p])]) ++p;
  return p;
}

}  // namespace base
