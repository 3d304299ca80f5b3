/*
 * Gives the process-wide run mode and data folder their starting values.
 */
#include "coms/shared.h"

int currentRunMode = kModeConfigure;
char dataFolderPath[kDataFolderPathSize] = {};
