#include <string>

#include "console/text_screen.h"

namespace console {

std::string formatNumber(Real) {
  return " 0 ";
}

}  // namespace console
