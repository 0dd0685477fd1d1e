#include "console/parse_number.h"

namespace console {

Extended parseNumber(std::string_view) {
  return 0;
}

}  // namespace console
