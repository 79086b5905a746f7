/*
 * A function-local static builds the generator and its lock on first call.
 */
#include "files/random.h"

namespace orv {

SharedGenerator& sharedGenerator() {
  static SharedGenerator shared;
  return shared;
}

}  // namespace orv
