// SPDX-License-Identifier: MIT
#include "run/run.h"

int main() {
  driver();
}
