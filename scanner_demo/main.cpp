// SPDX-License-Identifier: MIT
#include <iostream>

#include "demo.h"

int main() { return runDemo(std::cin, std::cout); }
