#include "console/real.h"

namespace console {

Real storeReal(Extended value, const Where&) {
  return static_cast<Real>(value);
}
Extended divideReals(Extended dividend, Extended divisor) {
  return dividend / divisor;
}
Extended floorOf(Extended x) {
  return x;
}
Whole roundToWhole(Extended x, const Where&) {
  return static_cast<Whole>(x);
}
int selectBranch(Whole n, int count) {
  return n >= 1 && n <= count ? n : 0;
}

}  // namespace console
