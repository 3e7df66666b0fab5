#include "qelo.h"

int PS_InitQELO() { return 1; }
int PS_Enroll(const unsigned char*, int32_t, int32_t, unsigned char*, uint32_t*) { return 1; }
int PS_EnrollInit(void**, uint32_t, int32_t) { return 1; }
int PS_EnrollUpdate(void*, const unsigned char*, int32_t, int32_t) { return 1; }
int PS_EnrollGetCount(void*, uint32_t*) { return 1; }
int PS_EnrollFinal(void*, unsigned char*, uint32_t*) { return 1; }
int PS_UninitQELO() { return 1; }
