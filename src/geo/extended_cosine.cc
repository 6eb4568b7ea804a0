#include "geo/extended_cosine.h"

#include <bit>
#include <cstring>
#include <limits>

// How the cosine is made exact.
//
// The scale of a degree of longitude takes the cosine of r in extended
// precision, and that cosine is the extended value nearest the true cosine:
// the correctly rounded result, the only one that every platform can agree
// on. glibc's cosl and the x87 fcos (which MinGW's cosl is) each miss it
// in a few percent of arguments, and a missed last bit reaches the bytes of a
// gob now and then.
//
// The evaluation is Ziv's: compute with extra precision and a proven error
// bound; when the interval around the result holds no rounding midpoint,
// every value in it rounds alike and that rounding is the answer; otherwise
// evaluate again with more precision. The cosine of a non-zero double is
// transcendental, so it never is a midpoint itself and a precise enough
// evaluation always decides (four levels, 128 to 1024 bits after the point;
// the first decides for nearly all arguments, and the tests count the rest).
//
// All of it is integer arithmetic on fixed-point numbers of 32-bit words:
//   1. Reduction: x = m 2^e exactly; x 2/pi modulo 4 from the bits of 2/pi
//      that matter (Payne and Hanek), exact but for a tail below 2^-43 units,
//      so it holds for every double, next to a multiple of pi/2 too (where
//      the cosine is as small as 2^-61 for some doubles).
//   2. theta = fraction * pi/2 in [0, pi/4], folded so that the cosine of x
//      is the cosine or the sine of theta with a sign.
//   3. Taylor series of cos or sin of theta, each term truncated.
// The bound, in units u of the last word: the reduced fraction is within 2u,
// theta within 5u, theta^2 within 9u; a term adds at most 1.5u of its own
// truncations plus a shrinking share of earlier errors, and the tail after
// the first term that truncates to zero is below that term's error. That
// gives at most 8u + 2.2u (K + 1) for K terms; 32u + 4u (K + 1) is used.

namespace kestav::geo {

namespace cosine_detail {

const uint32_t kTwoOverPi[kTwoOverPiWords] = {
    0xa2f9836e, 0x4e441529, 0xfc2757d1, 0xf534ddc0, 0xdb629599, 0x3c439041,
    0xfe5163ab, 0xdebbc561, 0xb7246e3a, 0x424dd2e0, 0x06492eea, 0x09d1921c,
    0xfe1deb1c, 0xb129a73e, 0xe88235f5, 0x2ebb4484, 0xe99c7026, 0xb45f7e41,
    0x3991d639, 0x835339f4, 0x9c845f8b, 0xbdf9283b, 0x1ff897ff, 0xde05980f,
    0xef2f118b, 0x5a0a6d1f, 0x6d367ecf, 0x27cb09b7, 0x4f463f66, 0x9e5fea2d,
    0x7527bac7, 0xebe5f17b, 0x3d0739f7, 0x8a5292ea, 0x6bfb5fb1, 0x1f8d5d08,
    0x56033046, 0xfc7b6bab, 0xf0cfbc20, 0x9af4361d, 0xa9e39161, 0x5ee61b08,
    0x6599855f, 0x14a06840, 0x8dffd880, 0x4d732731, 0x06061556, 0xca73a8c9,
    0x60e27bc0, 0x8c6b47c4, 0x19c367cd, 0xdce8092a, 0x8359c476, 0x8b961ca6,
    0xddaf44d1, 0x5719053e, 0xa5ff0705, 0x3f7e33e8, 0x32c2de4f, 0x98327dbb,
    0xc33d26ef, 0x6b1e5ef8, 0x9f3a1f35, 0xcaf27f1d, 0x87f12190, 0x7c7c246a,
    0xfa6ed577, 0x2d30433b, 0x15c614b5, 0x9d19c3c2, 0xc4ad414d, 0x2c5d000c,
};

const uint32_t kHalfPi[kHalfPiWords] = {
    0x00000001, 0x921fb544, 0x42d18469, 0x898cc517, 0x01b839a2, 0x52049c11,
    0x14cf98e8, 0x04177d4c, 0x76273644, 0xa29410f3, 0x1c6809bb, 0xdf2a3367,
    0x9a748636, 0x605614db, 0xe4be286e, 0x9fc26ada, 0xdaa3848b, 0xc90b6aec,
    0xc4bcfd8d, 0xe89885d3, 0x4c6fdad6, 0x17feb96d, 0xe80d6fdb, 0xdc70d7f6,
    0xb5133f4b, 0x5d3e4822, 0xf8963fcc, 0x9250cca3, 0xd9c8b67b, 0x8400f971,
    0x42c77e0b, 0x31b4906c, 0x38aba734, 0xd22c7f51,
};

}  // namespace cosine_detail

namespace {

using cosine_detail::kHalfPi;
using cosine_detail::kTwoOverPi;

static_assert(std::numeric_limits<long double>::digits == 64,
              "the result is built as an x87 extended value");

// Words of each evaluation, the integer word included: 128, 256, 512 and
// 1024 bits after the point.
constexpr int kLevels[] = {5, 9, 17, 33};
constexpr int kMaxWords = 33;
// Fraction words the reduction keeps beyond those of the evaluation.
constexpr int kReductionGuardWords = 4;

// An unsigned fixed-point number of n words, least significant first; the
// last word is the integer part, so word i weighs 2^(32 (i - n + 1)).
struct Fixed {
  int n = 0;
  uint32_t w[kMaxWords] = {};
};

Fixed Small(int n, uint32_t units) {
  Fixed a;
  a.n = n;
  a.w[0] = units;
  return a;
}

Fixed One(int n) {
  Fixed a;
  a.n = n;
  a.w[n - 1] = 1;
  return a;
}

bool IsZero(const Fixed& a) {
  for (int i = 0; i < a.n; ++i) {
    if (a.w[i] != 0) return false;
  }
  return true;
}

int Compare(const Fixed& a, const Fixed& b) {
  for (int i = a.n - 1; i >= 0; --i) {
    if (a.w[i] != b.w[i]) return a.w[i] < b.w[i] ? -1 : 1;
  }
  return 0;
}

void AddTo(Fixed& a, const Fixed& b) {
  uint64_t carry = 0;
  for (int i = 0; i < a.n; ++i) {
    const uint64_t sum = uint64_t{a.w[i]} + b.w[i] + carry;
    a.w[i] = static_cast<uint32_t>(sum);
    carry = sum >> 32;
  }
}

// a - b, for a >= b.
Fixed Minus(const Fixed& a, const Fixed& b) {
  Fixed d = a;
  uint64_t borrow = 0;
  for (int i = 0; i < a.n; ++i) {
    const uint64_t diff = uint64_t{a.w[i]} - b.w[i] - borrow;
    d.w[i] = static_cast<uint32_t>(diff);
    borrow = diff >> 63;
  }
  return d;
}

// a * b truncated to n words: below the exact product by less than one unit.
Fixed Times(const Fixed& a, const Fixed& b) {
  const int n = a.n;
  uint32_t full[2 * kMaxWords] = {};
  for (int i = 0; i < n; ++i) {
    uint64_t carry = 0;
    for (int j = 0; j < n; ++j) {
      const uint64_t t = uint64_t{a.w[i]} * b.w[j] + full[i + j] + carry;
      full[i + j] = static_cast<uint32_t>(t);
      carry = t >> 32;
    }
    full[i + n] = static_cast<uint32_t>(carry);
  }
  Fixed r;
  r.n = n;
  for (int i = 0; i < n; ++i) r.w[i] = full[i + n - 1];
  return r;
}

// a / d, truncated.
void DivideBy(Fixed& a, uint32_t d) {
  uint64_t rest = 0;
  for (int i = a.n - 1; i >= 0; --i) {
    const uint64_t current = (rest << 32) | a.w[i];
    a.w[i] = static_cast<uint32_t>(current / d);
    rest = current % d;
  }
}

// x 2/pi for x = m 2^e: the quadrant (its integer part modulo 4) and the
// fraction, truncated to n words. The bits of 2/pi whose products with m
// are multiples of 4 are left out; those after the kept words add less than
// m 2^-(32 (n + 3)) < 2^-43 units of the result.
struct Reduced {
  int quadrant = 0;
  Fixed fraction;
};

Reduced Reduce(uint64_t m, int e, int n) {
  const int s = e >= 0 ? e / 32 : -((31 - e) / 32);  // e = 32 s + r, 0 <= r < 32
  const int r = e - 32 * s;
  const uint64_t low = (m & 0xFFFFFFFFu) << r;
  const uint64_t upper = (low >> 32) + ((m >> 32) << r);
  const uint32_t mw[3] = {static_cast<uint32_t>(low), static_cast<uint32_t>(upper),
                          static_cast<uint32_t>(upper >> 32)};
  // 2^(32 s) 2/pi from its word of weight 1 down to kept words after the
  // point: word q weighs 2^(32 (q - kept)).
  const int kept = n - 1 + kReductionGuardWords;
  uint32_t a[kMaxWords + kReductionGuardWords] = {};
  for (int q = 0; q <= kept; ++q) {
    const int k = s - 1 + kept - q;
    a[q] = k >= 0 && k < cosine_detail::kTwoOverPiWords ? kTwoOverPi[k] : 0;
  }
  uint32_t p[kMaxWords + kReductionGuardWords + 3] = {};
  for (int i = 0; i < 3; ++i) {
    uint64_t carry = 0;
    for (int q = 0; q <= kept; ++q) {
      const uint64_t t = uint64_t{mw[i]} * a[q] + p[i + q] + carry;
      p[i + q] = static_cast<uint32_t>(t);
      carry = t >> 32;
    }
    p[i + kept + 1] = static_cast<uint32_t>(carry);
  }
  Reduced out;
  out.quadrant = static_cast<int>(p[kept] & 3);
  out.fraction.n = n;
  for (int i = 0; i < n - 1; ++i) out.fraction.w[i] = p[kReductionGuardWords + i];
  return out;
}

Fixed HalfPi(int n) {
  Fixed a;
  a.n = n;
  for (int i = 0; i < n; ++i) a.w[n - 1 - i] = kHalfPi[i];
  return a;
}

// cos(theta) or sin(theta) for theta in [0, pi/4] by the Taylor series; the
// count of terms formed goes to *terms.
Fixed Series(const Fixed& theta, bool sine, int* terms) {
  const int n = theta.n;
  const Fixed square = Times(theta, theta);
  Fixed term = sine ? theta : One(n);
  Fixed plus = term;
  Fixed minus = Small(n, 0);
  int k = 1;
  for (;; ++k) {
    term = Times(term, square);
    const uint32_t kk = 2 * static_cast<uint32_t>(k);
    DivideBy(term, sine ? kk * (kk + 1) : (kk - 1) * kk);
    if (IsZero(term)) break;
    AddTo(k % 2 ? minus : plus, term);
  }
  *terms = k;
  return Minus(plus, minus);
}

// The highest set bit's weight exponent; a is not zero.
int Leading(const Fixed& a) {
  int i = a.n - 1;
  while (a.w[i] == 0) --i;
  return 31 - std::countl_zero(a.w[i]) + 32 * (i - (a.n - 1));
}

// Bit index from the least significant bit for weight exponent q.
int Index(const Fixed& a, int q) { return q + 32 * (a.n - 1); }

bool Bit(const Fixed& a, int q) {
  const int i = Index(a, q);
  return (a.w[i / 32] >> (i % 32)) & 1u;
}

bool AnyBitBelow(const Fixed& a, int q) {
  const int i = Index(a, q);
  for (int word = 0; word < i / 32; ++word) {
    if (a.w[word] != 0) return true;
  }
  return (a.w[i / 32] & ((1u << (i % 32)) - 1u)) != 0;
}

// An extended value: 64-bit significand (top bit set) times 2^(exponent - 63).
struct Extended {
  uint64_t significand = 0;
  int exponent = 0;
  bool operator==(const Extended&) const = default;
};

// a > 0 rounded to the nearest extended value (ties to even); false when a
// holds too few bits below its leading one to tell.
bool RoundToExtended(const Fixed& a, Extended* out) {
  if (IsZero(a)) return false;
  int p = Leading(a);
  if (Index(a, p - 64) < 0) return false;
  uint64_t significand = 0;
  for (int b = 0; b < 64; ++b) significand = (significand << 1) | (Bit(a, p - b) ? 1u : 0u);
  if (Bit(a, p - 64) && (AnyBitBelow(a, p - 64) || (significand & 1u))) {
    if (++significand == 0) {
      significand = uint64_t{1} << 63;
      ++p;
    }
  }
  *out = Extended{significand, p};
  return true;
}

long double ToLongDouble(const Extended& v, bool negative) {
  unsigned char bytes[sizeof(long double)] = {};
  const auto top = static_cast<uint16_t>((v.exponent + 16383) | (negative ? 0x8000 : 0));
  std::memcpy(bytes, &v.significand, sizeof v.significand);  // x86: little-endian
  std::memcpy(bytes + 8, &top, sizeof top);
  long double out;
  std::memcpy(&out, bytes, sizeof out);
  return out;
}

struct Evaluation {
  Fixed value;       // |cos x|, within error units of the last word
  uint32_t error = 0;
  bool negative = false;
};

Evaluation Evaluate(uint64_t m, int e, int n) {
  Reduced reduced = Reduce(m, e, n);
  int k = reduced.quadrant;
  Fixed fraction = reduced.fraction;
  // x = (k + f) pi/2; past half a quadrant, x = (k + 1 - (1 - f)) pi/2.
  const bool mirrored = (fraction.w[n - 2] >> 31) != 0;
  if (mirrored) {
    fraction = Minus(One(n), fraction);
    k = (k + 1) & 3;
  }
  const Fixed theta = Times(fraction, HalfPi(n));
  // cos(k pi/2 + t) is cos t, -sin t, -cos t, sin t; cos(k pi/2 - t) is
  // cos t, sin t, -cos t, -sin t.
  Evaluation out;
  int terms = 0;
  out.value = Series(theta, k % 2 == 1, &terms);
  out.error = 32 + 4 * static_cast<uint32_t>(terms + 1);
  out.negative = k == 2 || (k == 1 && !mirrored) || (k == 3 && mirrored);
  return out;
}

// The rounding of the value when every value within its error rounds alike.
bool Decide(const Evaluation& v, Extended* out) {
  const int n = v.value.n;
  const Fixed error = Small(n, v.error);
  if (Compare(v.value, error) <= 0) return false;
  Fixed high = v.value;
  AddTo(high, error);
  if (Compare(high, One(n)) > 0) high = One(n);  // |cos x| <= 1
  Extended low_rounded, high_rounded;
  if (!RoundToExtended(Minus(v.value, error), &low_rounded) ||
      !RoundToExtended(high, &high_rounded) || !(low_rounded == high_rounded)) {
    return false;
  }
  *out = low_rounded;
  return true;
}

bool Finite(double x, uint64_t* m, int* e) {
  uint64_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  const int biased = static_cast<int>((bits >> 52) & 0x7FF);
  const uint64_t fraction = bits & ((uint64_t{1} << 52) - 1);
  if (biased == 0x7FF) return false;
  *m = biased != 0 ? fraction | (uint64_t{1} << 52) : fraction;
  *e = biased != 0 ? biased - 1075 : -1074;
  return true;
}

// The value and the fraction bits of the level that decided it.
long double Cosine(double x, int* precision) {
  uint64_t m = 0;
  int e = 0;
  *precision = 0;
  if (!Finite(x, &m, &e)) return std::numeric_limits<long double>::quiet_NaN();
  Evaluation v;
  Extended rounded;
  for (int n : kLevels) {
    v = Evaluate(m, e, n);
    *precision = 32 * (n - 1);
    if (Decide(v, &rounded)) return ToLongDouble(rounded, v.negative);
  }
  // Not reached for any argument tried: 1024 bits decide far beyond the
  // hardest cases of a 53-bit argument. The best value there is.
  RoundToExtended(v.value, &rounded);
  return ToLongDouble(rounded, v.negative);
}

}  // namespace

long double ExtendedCos(double x) {
  int precision;
  return Cosine(x, &precision);
}

namespace cosine_detail {

int DecidingPrecision(double x) {
  int precision;
  Cosine(x, &precision);
  return precision;
}

}  // namespace cosine_detail

}  // namespace kestav::geo
