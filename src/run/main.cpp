// SPDX-License-Identifier: MIT
#include "run/runstate.h"

int main() {
  driver();
}
